[+ tembrel5 template +]
text
[+ BREAK +]
