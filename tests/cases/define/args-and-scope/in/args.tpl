[+ tembrel5 template +]
[+ DEFINE show +]title=[+ title +] a=[+ FOR a ", " +][+ a +]@[+ (for-index) +][+ ENDFOR a +] b=[+ b +] flag=[+ ?flag 'set' 'unset' +] .title=[+ ?.title 'innermost' 'not innermost' +]
[+ ENDDEF show +]before
[+ show a=1 b='two' a=3 +][+ INVOKE show flag title="given" +][+ SHOW +][+ DEFINE hidden +]old[+ ENDDEF +][+ DEFINE HIDDEN +]new[+ ENDDEF +][+ hidden +]
[+ FOR item +][+ DEFINE named +]name=[+ name +][+ ENDDEF +][+ named +] [+ INVOKE (if (first-for?) "named" "show") b=(string-upcase "computed") +]
[+ ENDFOR item +]after
