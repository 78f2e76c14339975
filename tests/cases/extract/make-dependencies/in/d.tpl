[+ tembrel5 template c +][+ (license-name "demo") +][+ (license-info "demo" "p" "") +]
