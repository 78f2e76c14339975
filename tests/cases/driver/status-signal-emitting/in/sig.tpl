{{ tembrel5 template txt }}
partial
{{ (kill (getpid) SIGINT) }}
