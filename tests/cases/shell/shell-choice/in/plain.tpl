[+ tembrel5 template +]
[+ `test -n "$BASH_VERSION" && echo bash || echo posix` +]
