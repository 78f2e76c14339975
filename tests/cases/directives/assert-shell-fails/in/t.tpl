[= tembrel5 template =]
