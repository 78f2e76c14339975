[+ tembrel5 template +]
[+ (chdir "sub") +]|[+ `pwd | sed "s,.*/,,"` +]|[+ `cd /; pwd` +]|[+ `basename "$PWD"` +]|[+ (chdir "inner") +]|[+ `basename "$PWD"` +]
[+ (chdir "nowhere") +]
