[+ tembrel5 template +]
[+ `echo before; sleep 4; echo after` +]|[+ `echo "next [$tb_v]"` +]
