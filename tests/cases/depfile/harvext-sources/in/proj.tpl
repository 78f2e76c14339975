[+ tembrel5 template h +]
[+ FOR struct +][+ name +]
[+ ENDFOR +]
