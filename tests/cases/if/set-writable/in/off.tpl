[+ tembrel5 template txt +]

[+ (set-writable #f) +]read-only
