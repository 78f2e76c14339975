[+ tembrel5 template +]
[+ DEFINE down +]
[+ down +]
[+ ENDDEF +][+ down +]
