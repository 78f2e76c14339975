[+ tembrel5 template +]
[+ list[TB_A] +] [+ list[TB_B] +] [+ list[TB_C] +]
