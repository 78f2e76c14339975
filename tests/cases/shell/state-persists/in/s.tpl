[+ tembrel5 template +]
[+ first +] [+ second +] [+ `tb_say "$tb_count"` +] [+ { tb_count=9; } +][+ `echo "[$tb_count]"` +]
