[+ tembrel5 template +]
[+ FOR 9v +][+ ENDFOR +]
