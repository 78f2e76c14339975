[+ tembrel5 template +]
text

[+ ENDFOR +]
