[+ tembrel5 template +]
[+ DEFINE m +][+ ENDDEF +]
[+ m a=1 9b=2 +]
