{{ tembrel5 template }}

line three {{ (no-such-procedure 1) }}
