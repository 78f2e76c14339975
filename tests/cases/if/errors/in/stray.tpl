[+ tembrel5 template +]

[+ ENDIF +]
