[+ tembrel5 template +]
a[+ DEBUG start +]b
[+ FOR x IN p q r +][+ DEBUG +][+ ENDFOR +][+ DEBUG at 42 +][+ DEBUG 43 +][+ DEBUG 7 +][+ DEBUG 10 +][+ DEBUG 3 +]c
