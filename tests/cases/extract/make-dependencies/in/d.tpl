[+ tembrel5 template c +][+ (license-name "demo") +][+ (license-info "demo" "p" "") +]
[+ (license "old" "p" "o" "") +]
