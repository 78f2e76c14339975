[+ tembrel5 template +]
[+ INCLUDE "sub/scheme-error.tpl" +]
