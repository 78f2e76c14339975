{{ tembrel5 template (no-such-procedure) }}
text
