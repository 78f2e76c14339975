[= tembrel5 template =]
<html><body>
<p>Name: [= name =]</p>
<p>Note: [= note =]</p>[=
FOR pick =]
<p>Pick [= (for-index) =]: [= pick =]</p>[=
ENDFOR pick =]
</body></html>
