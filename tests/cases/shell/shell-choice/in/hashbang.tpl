[+ tembrel5 template
#!/usr/bin/dash
+]
[+ `test -n "$BASH_VERSION" && echo bash || echo posix; echo "$SHELL"` +]
