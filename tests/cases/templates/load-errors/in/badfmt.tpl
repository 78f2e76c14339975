[+ tembrel5 template h=%d.h +]
