[+ tembrel5 template +]
[+ a [+ b +]
