[+ tembrel5 template c +]
A [+   +]B
[+ "str" +]
