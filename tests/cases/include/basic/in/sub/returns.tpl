<: tembrel5 template :>
r<: FOR y IN a b c :><: y :><: IF (= (for-index) 1) :><: RETURN :><: ENDIF :><: ENDFOR :>never
