[+ tembrel5 template +]
[+ DEFINE early +]a[+ IF (begin #t) +][+ RETURN +][+ ENDIF +]never[+ ENDDEF +]
[+ DEFINE outer +]<[+ early +]|[+ FOR y IN 1 2 3 +][+ y +][+ IF (= (for-index) 1) +][+ RETURN +][+ ENDIF +][+ ENDFOR +]never>[+ ENDDEF +]
[+ FOR x IN p q +][+ outer +][+ x +]
[+ ENDFOR +]done
