[+ tembrel5 template +]
[+ (license-info 7 "p" "") +]
