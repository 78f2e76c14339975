[+ tembrel5 template +]
[+ DEFINE 9lives +][+ ENDDEF +]
