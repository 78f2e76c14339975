[+ tembrel5 template a b c +]
pass [+ (suffix) +]
[+ (out-push-new (string-append "pushed." (suffix))) +]pushed
[+ (out-push-add "history.log") +]entry of pass [+ (suffix) +]
[+ (out-push-add (string-append "made." (suffix))) +]made
[+ (if (equal? (suffix) "b") (out-delete)) +]
