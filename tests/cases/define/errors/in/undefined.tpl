[+ tembrel5 template +]
ok
[+ INVOKE nosuch a=1 +]
