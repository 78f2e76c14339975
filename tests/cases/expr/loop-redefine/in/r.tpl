[+ tembrel5 template txt +]
[+ FOR entry +][+ (string-upcase (get "name")) +] [+ (string-upcase "x") +][+ IF (= (for-index) 1) +][+ (define (string-upcase s) (string-append "<" s ">")) +][+ ENDIF +]
[+ ENDFOR +]
