#!/bin/sh
# Build the definitions fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in <build-dir> and run it.
#
#   fuzz/run.sh <build-dir> [seconds] [extra libFuzzer arguments...]
#
# Needs clang and its runtime (Debian: clang, libclang-rt-14-dev). New
# inputs go to <build-dir>/corpus; the checked-in seeds are read only.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
secs=${2:-600}
shift $(( $# > 1 ? 2 : 1 ))

san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" >/dev/null
ninja -C "$build" -j2 tmbr5_core
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer $san \
    -I"$here/../tmbr5" -I"$here/../common" -I"$here/../carvex" -I"$here/../snv" \
    $(pkg-config --cflags-only-I guile-3.0 | sed 's/-I/-isystem /g') \
    "$here/defs_fuzz.cpp" \
    "$build/tmbr5/libtmbr5_core.a" "$build/carvex/libcarvex.a" "$build/snv/libsnv.a" \
    "$build/common/libcommon.a" $(pkg-config --libs guile-3.0) \
    -o "$build/defs_fuzz"
mkdir -p "$build/corpus"
exec "$build/defs_fuzz" -max_total_time="$secs" -max_len=4096 -timeout=10 -close_fd_mask=2 \
    "$@" "$build/corpus" "$here/corpus/defs"
