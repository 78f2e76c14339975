[+ tembrel5 template +]
[+ (shell "echo " "a" (list "b" "c")) +]|[+ (shell) +]|[+ (shell "echo " 5) +]|[+ (shellf "echo %s-%d" "x" 42) +]|[+ (shellf "echo 100%%") +]|[+ (shell "tb_v=" "kept") +][+ (shellf "echo %s" "$tb_v") +]
