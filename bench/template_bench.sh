#!/bin/sh
# Generation engine throughput: a 10 MB template whose body alternates text
# and comment macros (100,000 of each) expanded to a file, against copying
# the same bytes with cat to a file, in the same run. Target: ratio <= 3.
#
#   template_bench.sh <tembrel> [runs] [pairs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_timing.sh"
tembrel=$1
runs=${2:-7}
pairs=${3:-100000}

work=$(mktemp -d "${TMPDIR:-/tmp}/tplbench.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work"
HOME=$work
export HOME
printf 'tembrel definitions big;\n' >big.def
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
: >cat.times
i=0
while [ $i -lt "$runs" ]; do
    time_ms "$tembrel" --writable big.def >>tembrel.times
    time_ms sh -c 'cat big.tpl >copy.txt' >>cat.times
    i=$((i + 1))
done
t_ms=$(median <tembrel.times)
c_ms=$(median <cat.times)
echo "template of $bytes bytes, $pairs text and $pairs comment macros, median of $runs runs:"
echo "tembrel $t_ms ms, cat $c_ms ms"
echo "$t_ms $c_ms" | awk '{ printf "ratio tembrel / cat: %.2f (target <= 3)\n", $1 / $2 }'
