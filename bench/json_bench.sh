#!/bin/sh
# JSON definitions input against the definitions file it replaces:
#  - load speed of 1,000,000 records (about 100 MB) as JSON and as the
#    equivalent definitions text, in one process (target: ratio <= 1);
#  - peak memory of reading and loading each file, per entry;
#  - given the side-by-side workloads' folder, W1 and W2 run from their JSON
#    inputs (templates adapted to the JSON member names) write the same
#    bytes as from their definitions files.
#
#   json_bench.sh <defs_bench-program> <tembrel> [bench-folder] [runs] [records]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_timing.sh"
bench=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tembrel=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
workloads=${3:-}
runs=${4:-5}
records=${5:-1000000}
[ -z "$workloads" ] || workloads=$(cd "$workloads" && pwd)

enter_work_dir jsonbench
"$bench" speed-json "$records" "$runs"
"$bench" write-json "$records" records
"$bench" memory records.json | sed 's/^/JSON:        /'
"$bench" memory records.def | sed 's/^/definitions: /'
rm -f records.json records.def

[ -n "$workloads" ] || exit 0
# The JSON inputs name the lists "recs", "groups" and "members".
sed 's/"rec"/"recs"/; s/FOR rec /FOR recs /' "$workloads/templates/tembrel/w1.tpl" > w1-json.tpl
sed 's/"group"/"groups"/; s/FOR group /FOR groups /; s/FOR member /FOR members /' \
    "$workloads/templates/tembrel/w2.tpl" > w2-json.tpl
for w in "w1 10000" "w2 1000"; do
    set -- $w
    python3 "$workloads/gen.py" "$1" "$2" data >/dev/null
    cp "$workloads/templates/tembrel/$1.tpl" .
    "$tembrel" -T "$1.tpl" "data/$1-$2.def" > from-def
    "$tembrel" -T "$1-json.tpl" "data/$1-$2.json" > from-json
    if cmp -s from-def from-json && cmp -s from-json "data/$1-$2.expect"; then
        echo "$1 ($2): JSON input writes the same bytes as the definitions file"
    else
        echo "$1 ($2): outputs differ" >&2
        exit 1
    fi
done
