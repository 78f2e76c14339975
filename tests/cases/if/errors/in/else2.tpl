[+ tembrel5 template +]
[+ IF v +]a[+ ELSE +]b
[+ ELSE +]c[+ ENDIF +]
