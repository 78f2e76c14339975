[+ tembrel5 template txt +]
[+ (out-push-new "r.txt") +][+ (out-suspend "a") +][+ (out-resume "a") +][+ (out-pop) +]
[+ (out-resume "a") +]
