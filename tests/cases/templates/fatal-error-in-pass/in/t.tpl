[+ tembrel5 template (define pass 0) a b c +]
[+ (begin (set! pass (+ pass 1)) "") +]pass text
[+ (if (= pass 2) (emit 5 "x")) +]end
