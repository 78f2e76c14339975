#!/bin/sh
# Definitions parsing speed at 100,000 and 1,000,000 simple assignments (in
# blocks of 100), the ratio of the two per-byte times (1.0 is linear), and
# the peak memory of reading and parsing the 1,000,000-entry file: in the
# benchmark process, and (given the program and /usr/bin/time) in a whole
# tembrel run against its own baseline without definitions.
#
#   defs_bench.sh <defs_bench-program> [tembrel-program] [runs]
set -eu
bench=$1
tembrel=${2:-}
runs=${3:-7}

work=$(mktemp -d "${TMPDIR:-/tmp}/defsbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

small=$("$bench" speed 100000 "$runs")
large=$("$bench" speed 1000000 "$runs")
echo "$small"
echo "$large"
printf '%s\n%s\n' "$small" "$large" |
    awk '{ for (i = 1; i < NF; i++) { if ($i == "median") t[NR] = $(i + 1); if ($i == "bytes") b[NR] = $(i + 1) } }
    END { printf "per-byte time, 1M vs 100k: %.2f\n", (t[2] / b[2]) / (t[1] / b[1]) }'

"$bench" write 1000000 "$work/defs.def"
"$bench" memory "$work/defs.def"

if [ -n "$tembrel" ] && [ -x /usr/bin/time ]; then
    tembrel=$(cd "$(dirname "$tembrel")" && pwd)/$(basename "$tembrel")
    cd "$work"
    sed '1s/.*/tembrel definitions t;/' defs.def > t.def
    printf '[= tembrel5 template =]\nok\n' > t.tpl
    size=$(wc -c < t.def)
    base=$(/usr/bin/time -f %M "$tembrel" --no-definitions -T t.tpl 2>&1 >/dev/null)
    full=$(/usr/bin/time -f %M "$tembrel" t.def 2>&1 >/dev/null)
    echo "tembrel peak: baseline $base KiB, with the file $full KiB" |
        awk -v size="$size" -v base="$base" -v full="$full" '{ print;
            printf "beyond baseline and file: %.1f bytes/entry\n", ((full - base) * 1024 - size) / 1010000 }'
fi
