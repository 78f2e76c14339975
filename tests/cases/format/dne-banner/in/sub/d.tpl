[+ tembrel5 template h c +][+
CASE (suffix) +][+
== h +][+ (dne "-d" " * " "/*") +]
 */
[+ (dne "-d" "# ") +]
[+ (dne "-d" "-- " "{-") +][+
== c +][+ (dne "// ") +]
[+ (dne "-D" " * " "/* ") +]
 */
[+ ESAC +]
