[[[[[[[[ tembrel5 template ]]
