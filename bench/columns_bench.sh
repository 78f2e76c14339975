#!/bin/sh
# Times columns in each layout against sort(1) of the same input, side by
# side in one run, and checks that the time grows linearly with the input.
#
#   columns_bench.sh <columns-program> [lines] [repetitions]
#
# Prints the median wall time of each command and its ratio to sort.
set -eu
columns=$1
lines=${2:-1000000}
reps=${3:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/colbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# Lines of two or three words drawn from a fixed vocabulary: about 19 bytes
# a line, so 1,000,000 lines are about 19 MB.
awk -v n="$lines" 'BEGIN {
    srand(20261220)
    for (v = 0; v < 4096; v++) {
        len = 3 + int(rand() * 8); w = ""
        for (k = 0; k < len; k++) w = w sprintf("%c", 97 + int(rand() * 26))
        vocab[v] = w
    }
    for (i = 0; i < n; i++) {
        cnt = 2 + int(rand() * 2); l = vocab[int(rand() * 4096)]
        for (j = 1; j < cnt; j++) l = l " " vocab[int(rand() * 4096)]
        print l
    }
}' >"$work/input"

now_ns() { date +%s%N; }

# median_ns <input> <command...>: runs the command $reps times on the input.
median_ns() {
    input=$1
    shift
    i=0
    : >"$work/times"
    while [ $i -lt "$reps" ]; do
        start=$(now_ns)
        "$@" <"$input" >/dev/null
        end=$(now_ns)
        echo $((end - start)) >>"$work/times"
        i=$((i + 1))
    done
    sort -n "$work/times" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}

report() {
    printf '%-22s %9.1f ms %8.2f x sort\n' "$1" "$(echo "$2" | awk '{ print $1 / 1e6 }')" \
        "$(echo "$2 $sort_ns" | awk '{ print $1 / $2 }')"
}

bytes=$(wc -c <"$work/input")
echo "input: $lines lines, $bytes bytes, median of $reps runs"
sort_ns=$(median_ns "$work/input" sort)
rows_ns=$(median_ns "$work/input" "$columns")
bycol_ns=$(median_ns "$work/input" "$columns" --by-columns)
fill_ns=$(median_ns "$work/input" "$columns" --fill)
sorted_ns=$(median_ns "$work/input" "$columns" --sort)
report "sort" "$sort_ns"
report "columns (rows)" "$rows_ns"
report "columns --by-columns" "$bycol_ns"
report "columns --fill" "$fill_ns"
report "columns --sort" "$sorted_ns"

# Linear growth: time per line at a quarter, a half and all of the input.
for part in 4 2 1; do
    count=$((lines / part))
    head -n "$count" "$work/input" >"$work/part"
    ns=$(median_ns "$work/part" "$columns")
    printf 'rows, %8d lines: %6.1f ns/line\n' "$count" "$(echo "$ns $count" | awk '{ print $1 / $2 }')"
done
