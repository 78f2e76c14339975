[+ tembrel5 template +]

[+ DEFINE +][+ ENDDEF +]
