[+ tembrel5 template +]
[+ DEFINE open +]
body
