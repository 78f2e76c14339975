[+ tembrel5 template c=/dev/full +]
text
