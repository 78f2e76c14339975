[+ tembrel5 template c h +]
This text of the library is never output.
[+ DEFINE greet +]Hello, [+ who +][+ punct +][+ ENDDEF +]
[+ DEFINE punct +]![+ ENDDEF +]
[+ DEFINE replaced +]from the library[+ ENDDEF +]
