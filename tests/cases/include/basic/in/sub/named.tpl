[+ tembrel5 template +]
named[+ RETURN +]never

