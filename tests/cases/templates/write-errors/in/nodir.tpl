[+ tembrel5 template a b=nodir/%s.%s +]
text
