[+ tembrel5 template +]
[+ `cat` +]|[+ `read x; echo "[$x]"` +]|[+ `echo still here` +]
