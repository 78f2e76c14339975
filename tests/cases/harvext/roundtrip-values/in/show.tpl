[= tembrel5 template =]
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
