[+ tembrel5 template +]
[+ (add-cleanup "sleep 0.2; touch cleaned") +]done
