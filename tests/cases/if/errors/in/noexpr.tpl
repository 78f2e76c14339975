[+ tembrel5 template +]
[+ IF +]x[+ ENDIF +]
