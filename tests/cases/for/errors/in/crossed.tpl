[+ tembrel5 template +]
[+ FOR v +][+ IF v +]
[+ ENDFOR +][+ ENDIF +]
