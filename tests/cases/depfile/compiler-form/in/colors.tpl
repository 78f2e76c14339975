[+ tembrel5 template h c +]
[+ INCLUDE "names" +][+ FOR colour +][+ (get "colour") +]
[+ ENDFOR colour +]
