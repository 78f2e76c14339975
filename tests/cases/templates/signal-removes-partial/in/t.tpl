[+ tembrel5 template (define pass 0) a b c +]
[+ (begin (set! pass (+ pass 1)) "") +]text of the pass
[+ (if (= pass 2) (kill (getpid) SIGINT)) +]end
