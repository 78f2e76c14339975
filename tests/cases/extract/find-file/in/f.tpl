[+ tembrel5 template +][+ (find-file "here.txt") +]
[+ (find-file "a.tpl") +]
[+ (find-file "a" "tpl") +]
[+ (find-file "sub/b" "def") +]
<[+ (find-file "sub/b") +]><[+ (find-file "none" "tpl") +]>
[+ (find-file 'here.txt) +]
