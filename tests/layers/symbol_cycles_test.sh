#!/bin/sh
# The call-circle check on a few small objects: a circle between two
# folders is reported, one inside a folder only when files count, and the
# object of a source that is gone not at all. Then the programs' own
# objects: no circle between tembrel's folders, none between the files of
# harvext and libcarvex (each file there is a layer).
#
#   sh tests/layers/symbol_cycles_test.sh SCRIPT CXX SOURCE_DIR BINARY_DIR
set -eu
script=$1 cxx=$2 src=$3 bin=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
HOME=$tmp
export HOME

fail() { echo "$1"; printf '%s\n' "$2"; exit 1; }

# "<object> <code>": the code is compiled to <object>.o under obj/ and, but
# for stale objects, also kept as its source under src/.
while read -r obj code; do
    mkdir -p "$tmp/src/$(dirname "$obj")" "$tmp/obj/$(dirname "$obj")"
    printf '%s\n' "$code" > "$tmp/src/$obj"
    "$cxx" -c -x c++ -o "$tmp/obj/$obj.o" "$tmp/src/$obj"
done <<'OBJECTS'
a/one.cpp void g(); void f() { g(); }
b/two.cpp void f(); void g() { f(); }
a/three.cpp void h(); void k() { h(); }
a/four.cpp void k(); void old(); void h() { k(); old(); }
c/old.cpp void k(); void old() { k(); }
OBJECTS
rm "$tmp/src/c/old.cpp"

circles() {
    status=0
    out=$(sh "$script" "$@" "$tmp/obj") || status=$?
    got=$(printf '%s\n' "$out" | sed -n 's/^circle: //p' | tr ' ' '\n' | sort | tr '\n' ' ')
}

circles --folders --sources "$tmp/src"
[ "$status" -eq 1 ] && [ "$got" = "a b " ] || fail "between folders: status $status, got" "$out"
circles --sources "$tmp/src"
[ "$status" -eq 1 ] && [ "$got" = "a/four a/one a/three b/two " ] || fail "between files: status $status, got" "$out"
circles --folders
[ "$got" = "a b c " ] || fail "with the stale object: got" "$out"

objects="$bin/tmbr5/CMakeFiles/tmbr5_core.dir"
out=$(sh "$script" --folders --sources "$src/tmbr5" "$objects") || fail "tembrel's folders call each other in a circle:" "$out"
out=$(sh "$script" --sources "$src/harvext" "$bin/harvext/CMakeFiles/harvext_core.dir") ||
    fail "harvext's files call each other in a circle:" "$out"
out=$(sh "$script" --sources "$src/carvex" "$bin/carvex/CMakeFiles/carvex.dir") ||
    fail "libcarvex's files call each other in a circle:" "$out"
