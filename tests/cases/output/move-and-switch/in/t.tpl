[+ tembrel5 template c +]
[+ (out-push-new "draft.txt") +]moved text
[+ (out-move "draft.txt") +][+ (out-move "final.txt") +]written after the move
[+ (out-pop) +][+ (out-push-new "part1.txt") +]part one
[+ (out-switch "part1.txt") +][+ (out-switch "part2.txt") +]part two in [+ (out-name) +]
[+ (out-pop) +][+ (out-push-new) +]temporary[+ (out-move (string-append tmp-dir "/moved")) +][+ (out-pop) +]root
