[+ tembrel5 template +]
default: [+ FOR one (begin (for-to 1000) (for-by 1)) +][+ IF (= (for-index) 0) +]first [+ ENDIF +][+ IF (= (for-index) 256) +]last=256[+ ENDIF +][+ ENDFOR +]
limited: [+ FOR one (begin (for-from 0) (for-to 1000) (for-by 1) (for-sep ",")) +][+ (for-index) +][+ ENDFOR +] then on
wider than the limit: [+ FOR wide (for-by 1) +][+ (for-index) +][+ ENDFOR +]
