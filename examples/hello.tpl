{{ tembrel5 template txt }}
{{greeting}}, world!  The colours:
{{FOR colour}}  {{name}}: {{code}}
{{ENDFOR colour}}
