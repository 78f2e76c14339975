[+ tembrel5 template +]1 [+ (extract "old.txt" "<<%s here>> %s" "first") +]
2 [+ (extract "old.txt" "<<%s only>> %s" "no end mark" "dflt") +]
3 [+ (extract "tiny.txt" "<%s%s>") +]
4 [+ (extract "missing.txt" "[%s %s]" "" "text") +]
[+ (shell "echo '<<START here>> first' > old.txt; echo '<<END   here>> first' >> old.txt") +]5 [+ (extract "old.txt" "<<%s here>> %s" "first") +]
6 <[+ (extract 'old.txt "%s") +]><[+ (extract "old.txt" 1) +]>
