[+ tembrel5 template +]
[+ title +]:
[+ FOR group ";\n" +][+ (for-index) +]. [+ name +][+
   IF (first-for?) +] (first)[+ ENDIF +][+ IF (last-for?) +] (last)[+ ENDIF +] = [+
   FOR item ", " +][+ item +]@[+ (for-index) +]/[+ (for-index "group") +][+
     IF (first-for? "group") +]![+ ENDIF +][+
   ENDFOR item +] <[+ title +]>[+
ENDFOR group +]
Outer position after the inner loop: [+ FOR group " " +][+ FOR item +][+ ENDFOR +][+
  (if (first-for?) "F" "-") +][+ (if (last-for?) "L" "-") +][+ ENDFOR +]
IN list: [+ FOR x IN one, "two words" 'three\'s' four,five +][+ x +][+ IF (last-for?) +].[+ ELSE +] | [+ ENDIF +][+ ENDFOR +]
Empty separator and names written apart: [+ FOR Group +][+ Name +][+ ENDFOR +]
