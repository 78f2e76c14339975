[+ tembrel5 template +]
text
[+ name
