[+ tembrel5 template txt +]
[+ a +]
