{{ tembrel5 template txt }}
text
