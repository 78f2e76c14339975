[+ tembrel5 template +]
/*
[+ (dne " * ") +]
 */
