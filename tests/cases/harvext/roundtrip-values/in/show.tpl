[= tembrel5 template =]
[= (def-file-line "apos" "from %s") =]
<[= apos =]>
<[= back =]>
<[= dq =]>
<[= open =]>
<[= close =]>
<[= utf8 =]>
<[= lone =]>
<[= multi =]>
<[= literal =]>
<[= dliteral =]>
<[= tick =]>
