[+ tembrel5 template txt +]
[+ (set-writable) +]writable
