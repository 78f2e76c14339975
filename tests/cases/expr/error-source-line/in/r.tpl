[+ tembrel5 template +]
A
[+ (error-source-line) +]B
