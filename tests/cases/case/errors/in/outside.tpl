[+ tembrel5 template +]
text [+ == 1 +]
