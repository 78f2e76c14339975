{{ tembrel5 template h c=%s-%s.txt }}
included: {{ (string-upcase "x") }} [+ not a macro here +]
{{ DEFINE from-include }}defined by the include, called by {{ who }}{{ ENDDEF }}


