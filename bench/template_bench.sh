#!/bin/sh
# Generation engine throughput: a 10 MB template whose body alternates text
# and comment macros (100,000 of each) expanded to a file, against copying
# the same bytes with cat to a file, in the same run. Target: ratio <= 3.
# The time of a one-line template shows how much of it is start-up.
#
#   template_bench.sh <tembrel> [runs] [pairs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_timing.sh"
tembrel=$1
runs=${2:-7}
pairs=${3:-100000}

enter_work_dir tplbench
printf 'tembrel definitions big;\n' >big.def
printf 'tembrel definitions small;\n' >small.def
printf '[+ tembrel5 template txt +]\nx\n' >small.tpl
{
    echo '[+ tembrel5 template txt +]'
    awk -v n="$pairs" 'BEGIN {
        line = sprintf("%093s", "")
        gsub(/ /, "t", line)
        for (i = 0; i < n; i++) printf "%s %06d\n[+# comment +]", line, i
    }'
} >big.tpl
"$tembrel" --writable big.def
lines=$(wc -l <big.txt)
[ "$lines" -eq "$pairs" ] || { echo "wrong output: $lines lines" >&2; exit 1; }
bytes=$(wc -c <big.tpl)

: >tembrel.times
: >small.times
: >cat.times
i=0
while [ $i -lt "$runs" ]; do
    time_ms "$tembrel" --writable big.def >>tembrel.times
    time_ms "$tembrel" --writable small.def >>small.times
    time_ms sh -c 'cat big.tpl >copy.txt' >>cat.times
    i=$((i + 1))
done
t_ms=$(median <tembrel.times)
s_ms=$(median <small.times)
c_ms=$(median <cat.times)
echo "template of $bytes bytes, $pairs text and $pairs comment macros, median of $runs runs:"
echo "tembrel $t_ms ms (one-line template: $s_ms ms), cat $c_ms ms"
echo "$t_ms $s_ms $c_ms" | awk '{
    printf "ratio tembrel / cat: %.2f (target <= 3)\n", $1 / $3
    printf "beyond start-up: %.2f ms, ratio %.2f\n", $1 - $2, ($1 - $2) / $3 }'

