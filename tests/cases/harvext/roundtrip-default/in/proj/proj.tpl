[= tembrel5 template =]
[= FOR struct =]<[= name =]|[= what =]|[= flag =]>
[= ENDFOR struct =]