[+ tembrel5 template +]
[+ (license-info "gpl" 7 "") +]
