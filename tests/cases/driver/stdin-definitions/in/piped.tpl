{{ tembrel5 template txt }}
from {{name}} as {{ (base-name) }}
