[+ tembrel5 template +]
[+ CASE v +]
[+ == 1 +]one
