[+ tembrel5 template txt +]
before
[+ (define t (make-prompt-tag)) +][+ (call-with-prompt t (lambda () (match-value? (lambda (a b) (abort-to-prompt t 7)) "name" "z")) (lambda (k v) v)) +]
