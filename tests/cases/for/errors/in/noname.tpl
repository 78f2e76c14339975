[+ tembrel5 template +]
text
[+ FOR +][+ ENDFOR +]
