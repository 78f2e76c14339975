[+ tembrel5 template +]
[+ (license-info "nonesuch" "p" "") +]
