[+ tembrel5 template +]
[+ DEFINE m +][+ ENDDEF +]
[+ m a="1"b=2 +]
