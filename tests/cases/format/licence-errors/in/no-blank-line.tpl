[+ tembrel5 template +]
[+ (license-info "flat" "p" "") +]
