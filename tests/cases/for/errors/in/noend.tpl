[+ tembrel5 template +]
[+ FOR v +]
body
