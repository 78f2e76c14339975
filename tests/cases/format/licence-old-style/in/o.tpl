[+ tembrel5 template +]
[+ (license "old" "frob" "Jo Hacker" "# ") +]
[+ (license "old.lic" "p" "o" "") +]
[+ (license 1 "p" "o" "") +]|
