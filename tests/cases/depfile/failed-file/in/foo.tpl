[+ tembrel5 template c +]
ok
