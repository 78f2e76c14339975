[+ tembrel5 template +]
text
[+ IF v +]
body
