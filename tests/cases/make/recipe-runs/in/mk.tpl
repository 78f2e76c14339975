[+ tembrel5 template +]all:
[+ (makefile-script "
  greeting='hello'
  for w in $(NAME) there; do
    echo \"${greeting} $w\" | tr a-z A-Z
  done
  if test -n \"$@\"; then
    echo \"target $@\"
  else
    echo none
  fi
  n=$$; test $n -gt 0 && echo pid-ok
  true &
  wait
  echo one \\
    two
") +]
