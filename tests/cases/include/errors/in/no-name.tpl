[+ tembrel5 template +]

[+ INCLUDE +]
