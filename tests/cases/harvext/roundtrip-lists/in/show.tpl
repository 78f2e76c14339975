[= tembrel5 template =]
<[= opts[0] =]|[= opts[1] =]|[= opts[2] =]|[= opts[3] =]>
<[= exmp.a =]|[= exmp.b =]|[= exmp.c =]>
