[+ tembrel5 template +]
text
