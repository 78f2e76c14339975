#!/bin/sh
# Scheme expressions inside a FOR loop: the same loop over 100,000 entries
# with and without the expression, per evaluation. Target for an expression
# that defines nothing, such as (number->string (* 2 (for-index))): <= 2
# microseconds. Also shown: the same as an IF condition, and a text holding
# a top-level define (evaluated from its read forms each time).
#
#   loopexpr_bench.sh <tembrel> [runs] [entries]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_timing.sh"
tembrel=$1
runs=${2:-5}
entries=${3:-100000}

enter_work_dir loopexprbench
awk -v n="$entries" 'BEGIN {
    print "tembrel definitions loop;"
    for (i = 0; i < n; i++) printf "entry = { name = item_%07d; };\n", i }' >loop.def

loop() { printf '[+ tembrel5 template txt +]\n[+ FOR entry +][+ name +]%s\n[+ ENDFOR +]' "$1" >"$2.tpl"; }
loop '' plain
loop '[+ (number->string (* 2 (for-index))) +]' expr
loop '[+ IF (odd? (for-index)) +]o[+ ENDIF +]' cond
loop '[+ (define last-index (for-index)) +]' define

check() {
    "$tembrel" -T "$1.tpl" -b "$1" loop.def
    [ "$(sed -n "$2p" "$1.txt")" = "$3" ] || { echo "wrong output from $1.tpl" >&2; exit 1; }
}
check plain 3 item_0000002
check expr 3 item_00000024
check cond 2 item_0000001o
check define 3 item_0000002

for t in plain expr cond define; do : >"$t.times"; done
i=0
while [ $i -lt "$runs" ]; do
    for t in plain expr cond define; do
        time_ms "$tembrel" -T "$t.tpl" -b "$t" loop.def >>"$t.times"
    done
    i=$((i + 1))
done
plain=$(median <plain.times)
echo "FOR over $entries entries, median of $runs runs: without an expression $plain ms"
for t in expr cond define; do
    echo "$t $(median <"$t.times") $plain $entries"
done | awk '{
    what = $1 == "expr" ? "(number->string (* 2 (for-index)))" : $1 == "cond" ? "IF (odd? (for-index))" : "(define last-index (for-index))"
    printf "%-38s %8.1f ms, %.2f us per evaluation%s\n", what, $2, ($2 - $3) * 1000 / $4, $1 == "expr" ? " (target <= 2)" : "" }'
