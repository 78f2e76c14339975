[+ tembrel5 template txt +]
[+ FOR entry +][+ name +]
[+ (if (= (for-index) 1) (string-append "x" (for-index)) "ok") +]
[+ ENDFOR +]
