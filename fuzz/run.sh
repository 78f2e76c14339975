#!/bin/sh
# Build a fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in <build-dir> and run it.
#
#   fuzz/run.sh [defs|json|templates|harvext] <build-dir> [seconds] [extra libFuzzer arguments...]
#
# defs (the default): tembrel's definitions lexer and parser.
# json: tembrel's JSON definitions reader and its mapping onto the tree.
# templates: tembrel's template header, body parser and macro loaders. A
# template that fails to load is not released (the run would end), so leak
# detection is off and the memory limit higher.
# harvext: harvext's comment scanner and emitter; every definitions text it
# writes must be accepted by tembrel. The judging tembrel is the one named by
# HX_FUZZ_TEMBREL, else one built without sanitizers in <build-dir>/oracle.
#
# Needs clang and its runtime (Debian: clang, libclang-rt-14-dev). New
# inputs go to <build-dir>/corpus-<fuzzer>; the checked-in seeds are read
# only.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=defs
case ${1:-} in
defs|json|templates|harvext) fuzzer=$1; shift ;;
esac
build=$1
secs=${2:-600}
shift $(( $# > 1 ? 2 : 1 ))

san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" >/dev/null

link() {
    clang++ -std=c++20 -g -O1 -fsanitize=fuzzer $san \
        -I"$here/../tmbr5" -I"$here/../harvext" -I"$here/../common" \
        -I"$here/../carvex" -I"$here/../snv" \
        $(pkg-config --cflags-only-I guile-3.0 | sed 's/-I/-isystem /g') \
        "$@"
}

corpus=$build/corpus-$fuzzer
mkdir -p "$corpus"
# A harness over tembrel's core library.
link_tembrel() {
    ninja -C "$build" -j2 tmbr5_core
    link "$here/$1_fuzz.cpp" \
        "$build/tmbr5/libtmbr5_core.a" "$build/carvex/libcarvex.a" "$build/snv/libsnv.a" \
        "$build/common/libcommon.a" $(pkg-config --libs guile-3.0 simdjson) \
        -o "$build/$1_fuzz"
}

case $fuzzer in
defs|json)
    link_tembrel $fuzzer
    exec "$build/${fuzzer}_fuzz" -max_total_time="$secs" -max_len=4096 -timeout=10 \
        -close_fd_mask=2 "$@" "$corpus" "$here/corpus/$fuzzer"
    ;;
templates)
    link_tembrel templates
    ASAN_OPTIONS=detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS} \
        exec "$build/templates_fuzz" -max_total_time="$secs" -max_len=4096 -timeout=10 \
        -rss_limit_mb=6144 -close_fd_mask=2 "$@" "$corpus" "$here/corpus/templates"
    ;;
harvext)
    ninja -C "$build" -j2 harvext_core
    link "$here/harvext_fuzz.cpp" \
        "$build/harvext/libharvext_core.a" "$build/carvex/libcarvex.a" \
        "$build/common/libcommon.a" -o "$build/harvext_fuzz"
    if [ -z "${HX_FUZZ_TEMBREL:-}" ]; then
        cmake -S "$here/.." -B "$build/oracle" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        ninja -C "$build/oracle" -j2 tembrel
        HX_FUZZ_TEMBREL=$build/oracle/tmbr5/tembrel
        export HX_FUZZ_TEMBREL
    fi
    # The report of a rejected text goes to standard error: keep it open.
    exec "$build/harvext_fuzz" -max_total_time="$secs" -max_len=4096 -timeout=10 \
        -dict="$here/harvext_fuzz.dict" "$@" "$corpus" "$here/corpus/harvext"
    ;;
esac
