[+ tembrel5 template sh +]
x=expanded
[+ FOR val +]
printf '<%s>' [+ (raw-shell-str (get "val")) +] [+ (shell-str (get "val")) +]
y=[+ (sub-shell-str (string-append "printf %s " (raw-shell-str (get "val")))) +]
printf '<%s>\n' "$y"[+
ENDFOR +]
printf '<%s>' [+ (raw-shell-str (get "var")) +] [+ (shell-str (get "var")) +]
echo
