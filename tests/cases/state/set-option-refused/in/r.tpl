[+ tembrel5 template +]
ok
[+ (set-option "no-such-option 3") +]
after
