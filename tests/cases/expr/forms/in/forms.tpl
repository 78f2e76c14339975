[+ tembrel5 template +]
value:[+ name +]|
undefined:[+ nope +]|
empty:[+ empty +]|
text:[+ name 'is defined' +]|
text-undefined:[+ nope 'x' +]|
minus-defined:[+ -name 'no' +]|
minus-undefined:[+ -nope 'not here' +]|
alt-defined:[+ ?name 'yes' 'no' +]|
alt-undefined:[+ ?nope 'yes' 'no' +]|
alt-scheme:[+ ?nope 'yes' (string-append "n" "o") +]|
alt-empty-is-defined:[+ ?empty 'yes' 'no' +]|
format:[+ %name '[%s]' +]|
format-undefined:[+ %nope '[%s]' +]|
alt-format-defined:[+ ?%name '<%s>' 'none' +]|
alt-format-undefined:[+ ?%nope '<%s>' 'none' +]|
format-scheme:[+ %name (string-upcase "%s") +]|
indexes:[+ list[$] +],[+ list[] +],[+ list[1] +],[+ list[7] +]|
member:[+ blk.x +]|
canonical:[+ MIXED^case +]|
scheme:[+ (string-append "x" "y") +]|
scheme-name:[+ name (string-append "<" "defined" ">") +]|
display:[+ (eq? 'a 'a) +],[+ (eq? 'a 'b) +],[+ (string-ref "q" 0) +],[+ (list 1 2) +],[+ (* 6 7) +],[+ (string->symbol "sym") +]|
strings:[+ "tab\there" +],[+ 'single\n' +]|
emit:[+ (emit "e1" (list "e2" 3)) +]|
comment-only:[+ ;; only a comment
+]|
bytes:[+ "é€" +]|
