[+ tembrel5 template +]
[+ IF v +]a[+ ELSE +]b[+ ELIF v +]c[+ ENDIF +]
