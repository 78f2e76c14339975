[+ tembrel5 template +]
[+ `echo back` +]|[+ { echo brace; echo 'two$'; } +]|[+ `true` +]|[+ name `echo named` +]|[+ -name `echo never` +]|
