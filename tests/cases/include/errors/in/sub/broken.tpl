{{ tembrel5 template }}
line two
{{ ENDIF }}
