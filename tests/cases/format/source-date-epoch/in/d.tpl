[+ tembrel5 template c +]
[+ (dne " * " "/* ") +]
 */
