[+ tembrel5 template +]
suffixed
