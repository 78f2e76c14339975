#!/bin/sh
# Definitions parsing speed at 100,000 and 1,000,000 simple assignments (in
# blocks of 100), the ratio of the two per-byte times (1.0 is linear), and
# the peak memory of reading and parsing the 1,000,000-entry file.
#
#   defs_bench.sh <defs_bench-program> [runs]
set -eu
bench=$1
runs=${2:-7}

work=$(mktemp -d "${TMPDIR:-/tmp}/defsbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

small=$("$bench" speed 100000 "$runs")
large=$("$bench" speed 1000000 "$runs")
echo "$small"
echo "$large"
echo "$small
$large" | awk '{ for (i = 1; i < NF; i++) { if ($i == "median") t[NR] = $(i + 1); if ($i == "bytes") b[NR] = $(i + 1) } }
    END { printf "per-byte time, 1M vs 100k: %.2f\n", (t[2] / b[2]) / (t[1] / b[1]) }'

"$bench" write 1000000 "$work/defs.def"
"$bench" memory "$work/defs.def"
