[+ tembrel5 template +]
to standard output
