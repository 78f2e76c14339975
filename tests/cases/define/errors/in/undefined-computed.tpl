[+ tembrel5 template +]
[+ INVOKE (string-append "no" "pe") +]
