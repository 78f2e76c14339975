[+ tembrel5 template txt +]

[+ (out-push-add (quote name)) +]
