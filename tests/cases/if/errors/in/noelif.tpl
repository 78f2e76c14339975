[+ tembrel5 template +]
[+ IF v +]
[+ ELIF +][+ ENDIF +]
