[+ tembrel5 template c +]
[+ (make-tmp-dir) (out-push-new (string-append tmp-dir "/scratch.txt")) +]scratch[+
   (out-pop) +]kept
