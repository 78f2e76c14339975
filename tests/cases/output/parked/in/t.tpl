[+ tembrel5 template c +]
[+ (out-push-new "notes.txt") +]notes begin
[+ (out-suspend "notes") +][+ (string-table-new "names") +]
[+ (tb-fprintf "notes" "%s is at %d\n" "alpha" (string-table-add "names" "alpha")) +]
[+ (tb-fprintf "notes" "%s is at %d\n" "be\"ta" (string-table-add "names" "be\"ta")) +]
[+ (tb-fprintf "notes" "%s again at %d\n" "alpha" (string-table-add "names" "alpha")) +]
size [+ (string-table-size "names") +]
[+ (emit-string-table "names") +]
[+ (out-push-new "inner.txt") +]inner [+ (out-resume "notes") +]notes end
[+ (out-pop) +]more inner[+ (tb-fprintf 1 "%s" "<from inner>") +]
[+ (out-pop) +]
[+ (out-push-new "parked.txt") +]parked text
[+ (out-suspend "later") +]before [+ (out-emit-suspended "later") +]after
