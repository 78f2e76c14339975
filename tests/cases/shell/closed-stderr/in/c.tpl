[+ tembrel5 template +]
[+ v +]|[+ `echo works; echo lost >&2` +]
