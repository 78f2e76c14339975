[+ tembrel5 template +]
[+ (set-option "define TB_A=1") +][+ (set-option "define=TB_B=5") +][+ (set-option "define: \"TB_C=9\"")
+][+ list[TB_A] +] [+ list[TB_B] +] [+ list[TB_C] +]
