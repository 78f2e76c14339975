[+ tembrel5 template +]
[+ (catch 'misc-error (lambda () (tb-fprintf 0 "%d" "x")) (lambda (key subr . rest) (string-append "caught in " subr))) +]
