{{ tembrel5 template }}

{{ BREAK }}
