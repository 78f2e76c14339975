[+ tembrel5 template c h +]
text
