[+ tembrel5 template +]
[+ INCLUDE "sub/breaks.tpl" +]
