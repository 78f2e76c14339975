[+ tembrel5 template txt +]
[+ CASE v +]
[+ == 1 +]one
[+ ~~ [a-z +]never used
[+ ESAC +]
