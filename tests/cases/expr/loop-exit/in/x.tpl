[+ tembrel5 template txt +]
[+ FOR entry +][+ name +]
[+ (if (= (for-index) 2) (exit 3) (for-index)) +]
[+ ENDFOR +]never
