[+ tembrel5 template +]
[+ INCLUDE "sub/broken.tpl" +]
