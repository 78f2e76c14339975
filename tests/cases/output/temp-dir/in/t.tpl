[+ tembrel5 template txt +]
[+ (out-push-new) +]first temporary
[+ (define a (out-name)) (define a-line (output-file-next-line))
   (define a-text (out-pop #t)) +][+ (out-push-new) +]second
[+ (define b (out-name)) (out-pop) +]text: [+ (. a-text) +]line text: [+ (. a-line) +]
one directory: [+ (if (equal? (dirname a) (dirname b)) "yes" "no") +]
it is tmp-dir: [+ (if (equal? (dirname a) tmp-dir) "yes" "no") +]
under TMPDIR: [+ (if (equal? (dirname tmp-dir) (getenv "TMPDIR")) "yes" "no") +]
private: [+ (number->string (logand (stat:perms (stat tmp-dir)) #o777) 8) +]
popped file kept: [+ (if (file-exists? b) "yes" "no") +]
