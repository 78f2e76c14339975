[+ tembrel5 template +]
[+ INVOKE +]
