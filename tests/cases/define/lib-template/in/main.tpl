[+ tembrel5 template +]
[+ greet who=world +]
[+ DEFINE replaced +]from the main template[+ ENDDEF +][+ replaced +]
