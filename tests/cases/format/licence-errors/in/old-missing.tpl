[+ tembrel5 template +]
[+ (license "nonesuch" "p" "o" "") +]
