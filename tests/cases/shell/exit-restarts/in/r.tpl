[+ tembrel5 template +]
[+ `echo partial; exit 3` +]|[+ `echo "fresh [$tb_v]"` +]
