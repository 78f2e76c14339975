[+ tembrel5 template +]
[+ WHILE +][+ ENDWHILE +]
