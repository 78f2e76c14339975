[+ tembrel5 template c +]int a;
[+ user +]
int b;
[+ tail +]
