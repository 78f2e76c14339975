[+ tembrel5 template +]
text
[+ ENDDEF +]
