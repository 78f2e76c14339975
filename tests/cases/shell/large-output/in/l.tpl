[+ tembrel5 template +]
[+ `seq 1 300000` +]
[+ `printf '%100000s' | tr ' ' x; printf '   \n\n'` +]
