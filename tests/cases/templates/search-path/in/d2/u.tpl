[+ tembrel5 template +]
d2 tpl
