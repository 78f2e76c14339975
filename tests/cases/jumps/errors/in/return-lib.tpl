[+ tembrel5 template +]
[+ RETURN +]
[+ DEFINE m +][+ ENDDEF +]
