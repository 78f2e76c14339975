[+ tembrel5 template txt +]
[+ FOR entry +][+ (get-c-name "name") +]
[+ ENDFOR +]
