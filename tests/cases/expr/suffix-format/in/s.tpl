[+ tembrel5 template txt=(string-append "out-" "%s.%s") +]
body
