{{ tembrel5 template txt }}
hello {{name}}
