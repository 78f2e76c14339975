[+ tembrel5 template txt +]
first line
[+ (string-append "x"
     (car 1)) +]
never
