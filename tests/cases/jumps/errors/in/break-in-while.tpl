[+ tembrel5 template +]
[+ WHILE (begin #t) +]

[+ BREAK +][+ ENDWHILE +]
