[= tembrel5 template =]
<[=a=]> <[=b=]> <[=x=]> <[=y=]> <[=d=]>
