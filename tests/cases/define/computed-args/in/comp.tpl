[+ tembrel5 template (define k 0) +]
[+ DEFINE show +][+ FOR v ", " +]<[+ v +]>[+ ENDFOR +]
[+ ENDDEF +][+ FOR i IN a b c +][+ show v=(begin (set! k (+ k 1)) k) v=`n=$((${n:-0}+10)); echo $n` v=(- 0 k) v="\tq\"" v=;note
'after a note' v='' v=plain +][+ ENDFOR +]
