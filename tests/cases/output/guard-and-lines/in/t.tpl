[+ tembrel5 template h +]
[+ (out-push-new "lib/my-file.h") +][+ (make-header-guard "") +]
[+ (output-file-next-line) +]
/* at line [+ (out-line) +] of [+ (. header-file) +], guarded by [+ (. header-guard) +] */
[+ (output-file-next-line 0 "#line %2$d \"%1$s\"") +]
#endif
[+ (out-pop) +][+ (make-header-guard "my") +]
