#!/bin/sh
# FOR loops: a FOR over the entries of a block definition, about 10 lines of
# plain name substitutions with one IF and one CASE per entry, against
# Jinja2 rendering the same output from the same data as JSON, side by side
# in one run; outputs compared byte for byte. Targets: time linear in the
# number of entries (10k against 100k), tembrel at least 2x faster.
# Also the cost of one Scheme expression in such a loop, beyond the first
# evaluation. Target: <= 2 microseconds.
#
#   for_bench.sh <tembrel> [runs] [entries]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_timing.sh"
tembrel=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
runs=${2:-5}
big=${3:-100000}
small=$((big / 10))
python=/usr/bin/python3

"$python" -c 'import jinja2' 2>/dev/null || {
    echo "Jinja2 for $python is missing (Debian package python3-jinja2)" >&2
    exit 1
}

enter_work_dir forbench
cp "$here/for.tpl" for.tpl
for n in 1 "$small" "$big"; do
    "$python" "$here/for_data.py" "$n" "for$n.def" "for$n.json"
    "$tembrel" --writable -b "tb$n" "for$n.def"
    "$python" "$here/for_jinja.py" "$here/for.j2" "for$n.json" "jinja$n.txt"
    cmp -s "tb$n.txt" "jinja$n.txt" || { echo "outputs differ for $n entries" >&2; exit 1; }
done

# The Scheme expression: the same loop with and without it.
printf '[+ tembrel5 template txt +]\n[+ FOR entry +][+ name +]\n[+ ENDFOR +]' >plain.tpl
printf '[+ tembrel5 template txt +]\n[+ FOR entry +][+ name +][+ (number->string (* 2 (for-index))) +]\n[+ ENDFOR +]' >scheme.tpl
"$tembrel" --writable -T scheme.tpl -b check "for$big.def"
[ "$(sed -n '3p' check.txt)" = "item_0000024" ] || { echo "wrong Scheme output" >&2; exit 1; }

for f in tb_one tb_small tb_big jinja_small jinja_big plain scheme; do : >"$f.times"; done
i=0
while [ $i -lt "$runs" ]; do
    time_ms "$tembrel" --writable -b tb for1.def >>tb_one.times
    time_ms "$tembrel" --writable -b tb "for$small.def" >>tb_small.times
    time_ms "$tembrel" --writable -b tb "for$big.def" >>tb_big.times
    time_ms "$python" "$here/for_jinja.py" "$here/for.j2" "for$small.json" j.txt >>jinja_small.times
    time_ms "$python" "$here/for_jinja.py" "$here/for.j2" "for$big.json" j.txt >>jinja_big.times
    time_ms "$tembrel" --writable -T plain.tpl -b p "for$big.def" >>plain.times
    time_ms "$tembrel" --writable -T scheme.tpl -b s "for$big.def" >>scheme.times
    i=$((i + 1))
done
tb1=$(median <tb_one.times)
tbs=$(median <tb_small.times)
tbb=$(median <tb_big.times)
js=$(median <jinja_small.times)
jb=$(median <jinja_big.times)
pl=$(median <plain.times)
sc=$(median <scheme.times)
lines=$(wc -l <"tb$big.txt")
echo "FOR over $big entries ($lines output lines), median of $runs runs; outputs identical"
echo "$tbs $tbb $js $jb $small $big $tb1" | awk '{
    printf "tembrel: %d entries %.1f ms, %d entries %.1f ms, ratio %.2f; one entry %.1f ms\n", $5, $1, $6, $2, $2 / $1, $7
    printf "Jinja2:  %d entries %.1f ms, %d entries %.1f ms, ratio %.2f\n", $5, $3, $6, $4, $4 / $3
    printf "tembrel beyond one entry: %.3f us per entry at %d, %.3f us at %d (linear: equal), ratio %.2f (linear: 10)\n",
        ($1 - $7) * 1000 / $5, $5, ($2 - $7) * 1000 / $6, $6, ($2 - $7) / ($1 - $7)
    printf "Jinja2 / tembrel at %d entries: %.2f (target >= 2)\n", $6, $4 / $2 }'
echo "$pl $sc $big" | awk '{
    printf "Scheme expression in the loop: %.2f us per evaluation (target <= 2)\n", ($2 - $1) * 1000 / $3 }'
