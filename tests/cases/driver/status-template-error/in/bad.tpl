{{ tembrel5 template }}
line two
{{ (error "stop here") }}
