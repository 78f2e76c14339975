[= tembrel5 template =]
[= FOR struct =][= (for-index) =]:<[= name =]|[= what =]|[= opts[1] =]|[= exmp.b =]>
[= ENDFOR struct =][= FOR enum =]<[= name =]|[= what =]>
[= ENDFOR enum =]