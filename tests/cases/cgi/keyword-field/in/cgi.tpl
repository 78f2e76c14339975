[= tembrel5 template =]
<p>Hello [= name =]</p>[=
IF (not (string->number (get "age"))) =][=
  (error (string-append "age is not a number: " (get "age"))) =][=
ENDIF =]
<p>Age [= age =]</p>
