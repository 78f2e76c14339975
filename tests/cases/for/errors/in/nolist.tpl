[+ tembrel5 template +]

[+ FOR x IN
+][+ ENDFOR +]
