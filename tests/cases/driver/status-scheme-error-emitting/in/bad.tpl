{{ tembrel5 template txt }}
kept text
{{ (no-such-procedure 1) }}
