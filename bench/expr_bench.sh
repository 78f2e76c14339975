#!/bin/sh
# Expression cost: a template of 100,000 distinct Scheme expression macros,
# less the start-up time of a one-macro template, per macro. Target: <= 25
# microseconds per macro.
#
#   expr_bench.sh <tembrel> [runs] [macros]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_timing.sh"
tembrel=$1
runs=${2:-5}
macros=${3:-100000}

enter_work_dir exprbench
printf 'tembrel definitions one;\n' >one.def
printf 'tembrel definitions many;\n' >many.def
printf '[+ tembrel5 template +]\n[+ (string-append "x" "y") +]\n' >one.tpl
{
    echo '[+ tembrel5 template +]'
    awk -v n="$macros" 'BEGIN { for (i = 0; i < n; i++) printf "[+ (string-append \"x\" \"y%d\") +]\n", i }'
} >many.tpl
"$tembrel" many.def | tail -1 | grep -q "^xy$((macros - 1))\$" || { echo "wrong output" >&2; exit 1; }

: >one.times
: >many.times
i=0
while [ $i -lt "$runs" ]; do
    time_ms "$tembrel" one.def >>one.times
    time_ms "$tembrel" many.def >>many.times
    i=$((i + 1))
done
one_ms=$(median <one.times)
many_ms=$(median <many.times)
echo "expressions, median of $runs runs: $macros macros $many_ms ms, one macro $one_ms ms"
echo "$one_ms $many_ms $macros" | awk '{ printf "per macro beyond start-up: %.2f us (target <= 25)\n", ($2 - $1) * 1000 / $3 }'
