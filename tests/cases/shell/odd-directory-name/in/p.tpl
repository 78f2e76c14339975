[+ tembrel5 template +]
[+ here +]|[+ `if test -e pwned || test -e ../pwned; then echo injected; else echo clean; fi` +]
