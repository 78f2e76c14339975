[= tembrel5 template =]
[= FOR item =][=nr=] [= ENDFOR =]
[=first=] [=last=]
