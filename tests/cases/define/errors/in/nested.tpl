[+ tembrel5 template +]
[+ DEFINE outer +]
[+ DEFINE inner +][+ ENDDEF +]
[+ ENDDEF +]
