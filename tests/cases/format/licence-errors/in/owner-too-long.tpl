[+ tembrel5 template +]
[+ (license "old" "p" (make-string 256 #\o) "") +]
