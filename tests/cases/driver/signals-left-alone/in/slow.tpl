{{ tembrel5 template txt }}
before
{{ `touch started; sleep 0.5; echo after` }}
