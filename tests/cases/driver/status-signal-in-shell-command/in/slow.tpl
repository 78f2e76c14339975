{{ tembrel5 template txt }}
before
{{ `touch started; sleep 10; echo late` }}
