[+ tembrel5 template +]
[+ CASE v +][+ v +][+ * +][+ ESAC +]
