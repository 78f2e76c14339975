#!/bin/sh
# Find circles of calls between object files: file A uses a symbol that
# file B defines, and B (maybe through others) uses one that A defines.
#
#   sh scripts/symbol-cycles.sh [--folders] [--sources SRCDIR] OBJDIR
#
# OBJDIR holds the objects (any depth), e.g.
# build/tmbr5/CMakeFiles/tmbr5_core.dir. With --sources, an object whose
# source (the same path below SRCDIR, e.g. tmbr5) is gone is left out: a
# build directory keeps the objects of renamed files. Each circle (a
# strongly connected component of more than one file) is printed as its
# files, then one line per edge inside it with the symbols that make it.
# With --folders the
# nodes are the first folders below OBJDIR instead of the files, so only
# circles between folders count. Only strong global definitions make an
# edge: inline functions and templates are defined weakly in every user and
# belong to a header, not to a file. Exits 1 if there is a circle, 2 when
# the objects cannot be read.
set -eu

by_folder=0
srcdir=
while [ $# -gt 1 ]; do
    case $1 in
    --folders) by_folder=1; shift ;;
    --sources) srcdir=$(cd "$2" && pwd); shift 2 ;;
    *) break ;;
    esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--folders] [--sources SRCDIR] OBJDIR" >&2; exit 2; }
objdir=${1%/}
[ -d "$objdir" ] || { echo "$0: no such directory: $objdir" >&2; exit 2; }

# "D <node> <symbol>" per strong definition, "U <node> <symbol>" per use.
symbols() {
    objects=$(cd "$objdir" && find . -name '*.o' | sed 's|^\./||' | sort |
        while read -r obj; do
            if [ -z "$srcdir" ] || [ -f "$srcdir/${obj%.o}" ]; then echo "$obj"; fi
        done)
    [ -n "$objects" ] || { echo "$0: no objects in $objdir" >&2; return 2; }
    # nm -A starts every line with "<object>:", the address glued to it.
    table=$(cd "$objdir" && nm -A $objects) || return 2
    printf '%s\n' "$table" | awk -v by_folder=$by_folder '
        {
            node = substr($1, 1, index($1, ":") - 1)
            sub(/\.o$/, "", node); sub(/\.[^./]*$/, "", node)
            if (by_folder && index(node, "/")) node = substr(node, 1, index(node, "/") - 1)
        }
        $2 ~ /^[TDBRG]$/ { print "D", node, $3 }
        $2 == "U" { print "U", node, $3 }'
}

# Read first, so that a failing nm ends the check instead of passing it.
listing=$(symbols) || exit 2
status=0
report=$(printf '%s\n' "$listing" | awk '
    $1 == "D" { owner[$3] = $2; nodes[$2] = 1; next }
    $1 == "U" { use[++nuse] = $2 SUBSEP $3; nodes[$2] = 1 }
    END {
        for (i = 1; i <= nuse; ++i) {
            split(use[i], u, SUBSEP)
            if (!(u[2] in owner) || owner[u[2]] == u[1]) continue
            key = u[1] SUBSEP owner[u[2]]
            if (!(key in via)) { via[key] = ""; nout[u[1]]++; out[u[1], nout[u[1]]] = owner[u[2]] }
            if (!index(" " via[key] " ", " " u[2] " ")) via[key] = via[key] " " u[2]
        }
        for (n in nodes) if (!(n in index_of)) connect(n)
        found = 0
        for (c = 1; c <= ncomp; ++c) {
            if (size[c] < 2) continue
            found = 1
            print "circle:" members[c]
            nm = split(substr(members[c], 2), m, " ")
            for (i = 1; i <= nm; ++i)
                for (j = 1; j <= nm; ++j)
                    if ((m[i] SUBSEP m[j]) in via)
                        print "  " m[i] " -> " m[j] ":" via[m[i], m[j]]
        }
        exit found
    }
    # Tarjan: the strongly connected components of the use graph.
    function connect(v,   k, w) {
        index_of[v] = low[v] = ++counter
        stack[++top] = v; on_stack[v] = 1
        for (k = 1; k <= nout[v]; ++k) {
            w = out[v, k]
            if (!(w in index_of)) {
                connect(w)
                if (low[w] < low[v]) low[v] = low[w]
            } else if (on_stack[w] && index_of[w] < low[v])
                low[v] = index_of[w]
        }
        if (low[v] != index_of[v]) return
        ++ncomp
        do {
            w = stack[top--]; on_stack[w] = 0
            members[ncomp] = members[ncomp] " " w; size[ncomp]++
        } while (w != v)
    }') || status=$?
# Demangled for reading, when the tool is there.
if command -v c++filt >/dev/null 2>&1; then
    [ -z "$report" ] || printf '%s\n' "$report" | c++filt
else
    [ -z "$report" ] || printf '%s\n' "$report"
fi
exit $status
