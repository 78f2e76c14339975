[+ tembrel5 template +]
[+ CASE v +][+ +Exists +][+ ESAC +]
