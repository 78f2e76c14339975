#!/bin/sh
# The layer check on a small tree: an upward include and a file in no layer
# are reported; includes downward, within a layer (also by a path relative
# to the including file) and of other libraries are not. Then the source
# tree itself must pass.
#
#   sh tests/layers/check_layers_test.sh SCRIPT
set -eu
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
HOME=$tmp
export HOME

mkdir -p "$tmp/tmbr5/run" "$tmp/tmbr5/engine" "$tmp/tmbr5/stray"
printf '#include "engine/walk.h"\n#include "run/state.h"\n#include "carvex.h"\n' > "$tmp/tmbr5/run/state.cpp"
printf '\n' > "$tmp/tmbr5/run/state.h"
printf '#include "run/state.h"\n#include "stray/odd.h"\n' > "$tmp/tmbr5/engine/walk.h"
printf '#include "walk.h"\n' > "$tmp/tmbr5/engine/walk.cpp"
printf '\n' > "$tmp/tmbr5/stray/odd.h"
printf '#include "run/state.h"\n' > "$tmp/tmbr5/tembrel.cpp"

status=0
out=$(sh "$script" "$tmp") || status=$?
expected="tmbr5/run/state.cpp: includes engine/walk.h: layer engine is above run
tmbr5/stray/odd.h: in no layer (stray)"
got=$(printf '%s\n' "$out" | grep '^tmbr5/' | sort)
if [ "$status" -ne 1 ] || [ "$got" != "$expected" ]; then
    echo "status $status, reports:"
    printf '%s\n' "$out"
    exit 1
fi
sh "$script" >/dev/null || { echo "the source tree itself breaks its layering"; exit 1; }
