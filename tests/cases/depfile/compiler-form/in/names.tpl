[+ tembrel5 template +]
/* names */
