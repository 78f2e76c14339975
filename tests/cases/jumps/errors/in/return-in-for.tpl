[+ tembrel5 template +]
[+ FOR x IN 1 +]
[+ RETURN +][+ ENDFOR +]
