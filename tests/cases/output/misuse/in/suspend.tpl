[+ tembrel5 template txt +]
[+ (out-push-new "s.txt") +][+ (out-suspend "s") +]
[+ (out-suspend "s") +]
