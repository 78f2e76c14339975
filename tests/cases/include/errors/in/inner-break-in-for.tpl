[+ tembrel5 template +]
[+ FOR x IN 1 2 +][+ INCLUDE "sub/breaks.tpl" +][+ ENDFOR +]
