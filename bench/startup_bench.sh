#!/bin/sh
# Start-up: tembrel on a 3-line template with one substitution, as a whole
# process, against a bare C program that boots Guile and evaluates one
# expression. Runs alternate so both see the same machine load. Target:
# ratio <= 1.25.
#
#   startup_bench.sh <tembrel> <startup_ref> [runs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_timing.sh"
tembrel=$1
ref=$2
runs=${3:-31}

enter_work_dir startbench
printf 'tembrel definitions s;\nname = world;\n' >s.def
printf '[+ tembrel5 template +]\nhello\n[+ name +]\nbye\n' >s.tpl
"$tembrel" s.def >/dev/null   # fail early if the run itself fails

: >ref.times
: >tembrel.times
i=0
while [ $i -lt "$runs" ]; do
    time_ms "$ref" >>ref.times
    time_ms "$tembrel" s.def >>tembrel.times
    i=$((i + 1))
done
ref_ms=$(median <ref.times)
tb_ms=$(median <tembrel.times)
echo "start-up, median of $runs runs: reference $ref_ms ms, tembrel $tb_ms ms"
echo "$ref_ms $tb_ms" | awk '{ printf "ratio tembrel / reference: %.2f (target <= 1.25)\n", $2 / $1 }'
