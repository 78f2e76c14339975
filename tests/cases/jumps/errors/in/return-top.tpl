[+ tembrel5 template +]
text
[+ RETURN +]
