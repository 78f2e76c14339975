[= tembrel5 template =]
last=[=last=]
