{{ tembrel5 template }}
base={{ (base-name) }}
