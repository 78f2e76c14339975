[+ tembrel5 template +]
[+ DEFINE m +][+ a +][+ ENDDEF +][+ m a=(string-upcase "x") b=`echo y` +][+ INVOKE m +]
