[+ tembrel5 template txt +]
[+ `echo from the shell` +] and [+ (string-append "sch" "eme") +]
