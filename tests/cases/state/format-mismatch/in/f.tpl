[+ tembrel5 template txt +]
x
[+ (tpl-file-line "%s:%s") +]
