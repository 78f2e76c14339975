[+ tembrel5 template +]
from d1
