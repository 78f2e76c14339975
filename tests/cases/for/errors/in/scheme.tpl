[+ tembrel5 template +]
[+ FOR v (for-from (car 1)) +][+ ENDFOR +]
