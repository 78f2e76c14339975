[+ tembrel5 template txt +]
[+ (out-push-new "f.txt") +]
[+ (tb-fprintf 2 "%s" "x") +]
