[+ tembrel5 template txt +]
[+ (out-push-new "pushed.txt") +]partial
[+ (sprintf "%s is %s" "count" 3) +]
