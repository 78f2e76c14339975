[= tembrel5 template =]
[= FOR struct =][= name =]<[= what =]>[= IF (exist? "more") =]<[= more =]>[= ENDIF =]
[= ENDFOR struct =]