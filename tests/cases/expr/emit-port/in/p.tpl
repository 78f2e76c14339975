[+ tembrel5 template +]
[+ (emit "here" 3 "lost") +]
