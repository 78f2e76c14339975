[+ tembrel5 template +]
[+ (license "badfmt" "p" "o" "") +]
