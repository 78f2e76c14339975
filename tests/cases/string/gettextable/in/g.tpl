[+ tembrel5 template +]
before
[+ (mk-gettextable "First paragraph\nwith \"quotes\" and a\ttab.\n\n\nSecond one.") +]after
