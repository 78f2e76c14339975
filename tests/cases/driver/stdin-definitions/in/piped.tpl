{{ tembrel5 template txt }}
from {{name}}
