[+ tembrel5 template +]
[+ WHILE v +]
