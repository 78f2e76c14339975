[+ tembrel5 template +]
[+ INCLUDE "self.tpl" +]
