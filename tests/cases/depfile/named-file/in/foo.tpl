[+ tembrel5 template c h +]
text [+ a +] end
