[+ tembrel5 template +]
[+ IF (begin #t) +]
[+ CONTINUE +][+ ENDIF +]
