#!/bin/sh
# Server shell: one tembrel run expanding N backquoted `echo x` expressions,
# against the same N framed commands sent to a persistent shell by a bare C
# program, and against one "sh -c" per command. Runs alternate so all see
# the same machine load. Targets: tembrel / persistent <= 1.5, spawn /
# tembrel >= 10.
#
#   shell_bench.sh <tembrel> <shell_ref> [shell] [commands] [runs]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_timing.sh"
tembrel=$1
ref=$2
shell=${3:-sh}
count=${4:-10000}
runs=${5:-5}

enter_work_dir shellbench
printf 'tembrel definitions s;\n' >s.def
{
    echo '[+ tembrel5 template +]'
    i=0
    while [ $i -lt "$count" ]; do
        echo '[+ `echo x` +]'
        i=$((i + 1))
    done
} >s.tpl
test "$("$tembrel" --shell="$shell" s.def | wc -l)" -eq "$count"   # fail early

: >persistent.times
: >tembrel.times
: >spawn.times
i=0
while [ $i -lt "$runs" ]; do
    time_ms "$ref" persistent "$shell" "$count" >>persistent.times
    time_ms "$tembrel" --shell="$shell" s.def >>tembrel.times
    time_ms "$ref" spawn "$shell" "$count" >>spawn.times
    i=$((i + 1))
done
p_ms=$(median <persistent.times)
t_ms=$(median <tembrel.times)
s_ms=$(median <spawn.times)
echo "$count commands through $shell, median of $runs runs:"
echo "  persistent shell (bare C) $p_ms ms, tembrel $t_ms ms, sh -c per command $s_ms ms"
echo "$p_ms $t_ms $s_ms" | awk '{
    printf "ratio tembrel / persistent: %.2f (target <= 1.5)\n", $2 / $1
    printf "ratio spawn / tembrel: %.1f (target >= 10)\n", $3 / $2 }'
