{{ tembrel5 template }}
{{ (getenv "GREETING") }}
