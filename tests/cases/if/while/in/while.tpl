[+ tembrel5 template +]
[+ (define n 0) +]countdown:[+ WHILE (< n 3) +] [+ (begin (set! n (+ n 1)) (- 4 n)) +][+ ENDWHILE +]
never: [+ WHILE (> n 10) +]body[+ ENDWHILE +].
nested in FOR: [+ FOR item ", " +][+ (set! n 0) +][+ item +][+ WHILE (< n (+ 1 (for-index))) +]+[+ (set! n (+ n 1)) +][+ ENDWHILE +][+ ENDFOR +]
