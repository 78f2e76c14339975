[+ tembrel5 template +]
ok
[+ INCLUDE "no-such-file.tpl" +]
