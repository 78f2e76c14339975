[+ tembrel5 template txt +]
line two
[+ (out-pop) +]
