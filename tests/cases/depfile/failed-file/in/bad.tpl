[+ tembrel5 template c +]
[+ (error "stop here") +]
