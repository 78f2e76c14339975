[+ tembrel5 template +]
from d2
