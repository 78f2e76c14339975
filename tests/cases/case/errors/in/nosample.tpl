[+ tembrel5 template +]
[+ CASE +][+ * +][+ ESAC +]
