[= tembrel5 template =]
one=[=one=]
