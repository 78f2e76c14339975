[+ tembrel5 template +]
[+ DEFINE leave +]
[+ BREAK +][+ ENDDEF +]
[+ FOR x IN 1 2 +][+ leave +][+ ENDFOR +]
