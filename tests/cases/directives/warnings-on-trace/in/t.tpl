[= tembrel5 template =]
a=[=a=]
