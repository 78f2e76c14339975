#!/bin/sh
# tembrel beside the tools users pick instead, in one command: the shared
# workloads (W1 table, W2 nested, W3 start-up) for tembrel, Jinja2,
# nunjucks, Handlebars, GNU m4 and a hand-written Python generator, every
# output checked byte for byte; then, in one interleaved run, what a Scheme
# expression costs inside a loop, a 10 MB template of text and comment
# macros against a dd copy of it, and start-up against a bare Guile boot
# (with the two collector threads tembrel itself asks for).
# Ratios measured in one run are what count on a shared machine.
#
#   peers.sh <tembrel> [workloads]
#
# workloads: the shared benchmark folder (default ../../shared/bench from
# here, or $WORKLOADS). It is copied to $PEERS_WORK (default
# ${TMPDIR:-/tmp}/tembrel-peers), where its npm peers are installed with
# `npm ci` when missing; the Debian peers come from its install-peers.sh.
# Settings of its run.sh pass through (REPS, SIZES_W1, SIZES_W2, ...);
# REPS (default 5) also sets the repetitions of the cost table.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_timing.sh"
tembrel=$(realpath "$1")
src=${2:-${WORKLOADS:-$here/../../shared/bench}}
work=${PEERS_WORK:-${TMPDIR:-/tmp}/tembrel-peers}
reps=${REPS:-5}
export LC_ALL=C

[ -f "$src/run.sh" ] || { echo "peers.sh: no shared workloads in $src" >&2; exit 2; }
mkdir -p "$work"
cp -R "$src"/. "$work"/
chmod -R u+w "$work"
cd "$work"
[ -d node_modules ] || npm ci --no-audit --no-fund >/dev/null
make -s -C guile-boot

./check.sh "$tembrel" | tail -1
OUT=$work/results ./run.sh "$tembrel"

# ------------------------------------------------------------- cost table
costs=$work/costs
rm -rf "$costs"
mkdir -p "$costs"
cd "$costs"
HOME=$costs
export HOME
awk 'BEGIN { print "tembrel definitions loop;"
             for (i = 0; i < 100000; i++) printf "entry = { name = item_%07d; };\n", i }' >loop.def
loop() { printf '[+ tembrel5 template txt +]\n[+ FOR entry +][+ name +]%s\n[+ ENDFOR +]' "$2" >"$1.tpl"; }
loop plain ''
loop subst '[+ name +]'
loop add '[+ (+ 1 2) +]'
loop get '[+ (get "name") +]'
loop upcase '[+ (string-upcase (get "name")) +]'
loop exist '[+ IF (exist? "name") +]y[+ ENDIF +]'
printf 'tembrel definitions big;\n' >big.def
{
    echo '[+ tembrel5 template txt +]'
    awk 'BEGIN { line = sprintf("%093s", ""); gsub(/ /, "t", line)
                 for (i = 0; i < 100000; i++) printf "%s %06d\n[+# comment +]", line, i }'
} >big.tpl
"$tembrel" -T add.tpl -b add loop.def
[ "$(sed -n 2p add.txt)" = item_00000013 ] || { echo "peers.sh: wrong loop output" >&2; exit 1; }
"$tembrel" --writable big.def
[ "$(wc -l <big.txt)" -eq 100000 ] || { echo "peers.sh: wrong 10 MB output" >&2; exit 1; }
w3=$work/data/w3.def
starts=50
starts() { i=0; while [ $i -lt $starts ]; do "$@" >/dev/null; i=$((i + 1)); done; }

rep=0
while [ $rep -lt "$reps" ]; do
    for t in plain subst add get upcase exist; do
        time_ms "$tembrel" -T "$t.tpl" -b "$t" loop.def >>"$t.times"
    done
    time_ms "$tembrel" --writable big.def >>big.times
    time_ms dd if=big.tpl of=copy.txt bs=1M >>dd.times
    time_ms starts "$tembrel" -L "$work/templates/tembrel" "$w3" >>start.times
    time_ms starts env GC_MARKERS=2 "$work/guile-boot/boot" -P '(+ 1 2)' >>boot.times
    rep=$((rep + 1))
done
for t in plain subst add get upcase exist big dd start boot; do
    echo "$t $(median <"$t.times")"
done >medians

echo
echo "Costs, median of $reps interleaved runs (FOR over 100,000 entries):"
/usr/bin/python3 - medians "$work/results/raw.tsv" <<'EOF'
import csv, statistics, sys
m = dict((k, float(v)) for k, v in (l.split() for l in open(sys.argv[1])))
per = lambda t, base: (m[t] - m[base]) * 1000 / 100000
print("  plain substitution [+ name +]            %6.3f us" % per("subst", "plain"))
print("  (+ 1 2) beyond the loop                   %6.3f us" % per("add", "plain"))
print("  (get \"name\") beyond a plain substitution %6.3f us" % (per("get", "plain") - per("subst", "plain")))
print("  (string-upcase (get \"name\"))             %6.3f us" % per("upcase", "plain"))
print("  IF (exist? \"name\")                       %6.3f us" % per("exist", "plain"))
print("  10 MB template %.1f ms, dd %.1f ms: %.2fx" % (m["big"], m["dd"], m["big"] / m["dd"]))
print("  start-up %.2f ms, bare Guile boot %.2f ms: %.2fx" % (m["start"] / 50, m["boot"] / 50, m["start"] / m["boot"]))
runs = {}
for r in csv.DictReader(open(sys.argv[2]), delimiter="\t"):
    if r["rep"] != "0" and r["status"] == "ok":
        g = runs.setdefault((r["workload"], int(r["n"]), r["engine"]), {"us": [], "rss": []})
        g["us"].append(int(r["us"]))
        if r["rss_kb"].isdigit():
            g["rss"].append(int(r["rss_kb"]))
med = lambda w, n, e: statistics.median(runs[(w, n, e)]["us"]) if (w, n, e) in runs else float("nan")
for w, n in (("w1", 100000), ("w2", 10000)):
    t = med(w, n, "tembrel")
    print("  %s %d: %.2fx the hand-written Python generator, %.2fx Jinja2, peak %.1f MB"
          % (w, n, t / med(w, n, "py-plain"), t / med(w, n, "jinja2"),
             statistics.median(runs.get((w, n, "tembrel"), {"rss": [0]})["rss"]) / 1024))
print("  linearity, W1 100,000 / 10,000: %.2f" % (med("w1", 100000, "tembrel") / med("w1", 10000, "tembrel")))
EOF
