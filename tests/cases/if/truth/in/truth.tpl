[+ tembrel5 template +]
[+ FOR cond "\n" +]"[+ cond +]" is [+ IF cond +]true[+ ELSE +]false[+ ENDIF +][+ ENDFOR +]
Scheme: [+ IF (= 1 2) +]#f true[+ ELIF (not #f) +]#t true[+ ENDIF +]; undefined name: [+ IF nope +]true[+ ELSE +]false[+ ENDIF +]
Only the first true clause runs, later conditions are not evaluated:
[+ (define tested "") +][+
IF   (begin (set! tested (string-append tested "a")) #f) +]a[+
ELIF (begin (set! tested (string-append tested "b")) 1) +]b[+
ELIF (begin (set! tested (string-append tested "c")) 1) +]c[+
ELSE +]else[+
ENDIF +] tested [+ (string-append tested) +]
