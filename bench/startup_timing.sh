# Shared by the benchmark scripts: wall-clock timing of whole processes.

# Milliseconds (with fractions) that one run of "$@" takes; output discarded.
time_ms() {
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 </dev/null
    t1=$(date +%s%N)
    echo "$t0 $t1" | awk '{ printf "%.3f\n", ($2 - $1) / 1e6 }'
}

# Median of the numbers on standard input, one per line.
median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Enter a fresh work directory named after $1, which is also HOME so no user
# configuration is read, and remove it (read-only outputs included) on exit.
enter_work_dir() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
    cd "$work"
    HOME=$work
    export HOME
}
