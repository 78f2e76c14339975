[+ tembrel5 template txt +]
[+ DEFINE show +]<[+ v +]>[+ ENDDEF show +][+
FOR entry +][+ (define seen (if (defined? 'seen) (+ seen 1) 1)) +][+
  name +] [+ (number->string (* 2 (for-index))) +] [+ ?flag "flagged" (string-append "plain-" (get "name")) +] [+
  -flag (string-upcase (get "name")) +] [+
  IF (odd? (for-index)) +]odd[+ ELSE +]even[+ ENDIF +] [+
  INVOKE show v = (string-append (get "name") (number->string seen)) +]
[+ ENDFOR +]seen [+ (number->string seen) +]
