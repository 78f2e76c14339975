[+ tembrel5 template c +]
text [+ a +] end
