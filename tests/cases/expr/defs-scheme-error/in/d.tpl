[+ tembrel5 template +]
[+ paren +] [+ num +] [+ alist-a +] [+ alist-blk.inner +] [+ bytes +]
