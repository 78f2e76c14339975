[+ tembrel5 template +]
a[+ blk +]b[+ %blk '%s' +]c
