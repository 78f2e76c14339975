[+ tembrel5 template +]

[+ ELSE +]
