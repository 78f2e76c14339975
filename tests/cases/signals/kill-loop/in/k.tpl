[+ tembrel5 template txt +]
[+ FOR item +][+ (out-push-new) +]line [+ item +][+ (out-pop #t) +] [+ (shell "echo from the shell") +]
[+ ENDFOR +]
