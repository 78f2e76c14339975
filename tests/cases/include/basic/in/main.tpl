[+ tembrel5 template out +]
before [+ INCLUDE "sub/own-marks" +] after
[+ FOR x IN 1 2 +]<[+ INCLUDE "sub/returns.tpl" +]>[+ x +]
[+ ENDFOR +][+ from-include who="main" +]
[+ INCLUDE part +]|[+ INCLUDE none +]|[+ INCLUDE (string-append "sub/" "named.tpl") +]|
