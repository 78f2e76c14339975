[+ tembrel5 template +]
[+ alpha +][+ BETA^X +][+ gamma +][+ alpha +]
