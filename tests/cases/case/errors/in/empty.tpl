[+ tembrel5 template +]
[+ CASE v +]

[+ ESAC +]
