[+ tembrel5 template +]
[+ DEFINE m +][+ ENDDEF +]
[+ INVOKE "m"a=1 +]
