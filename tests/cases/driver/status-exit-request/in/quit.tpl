{{ tembrel5 template }}
before
{{ (exit 5) }}
after
