[+ tembrel5 template +]
[+ who +]:[+ FOR list +] [+ list +][+ ENDFOR +]
