#!/bin/sh
# Build a fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in <build-dir> and run it.
#
#   fuzz/run.sh [defs|json|templates|shell|cgi|columns|harvext] <build-dir> [seconds] [extra libFuzzer arguments...]
#
# defs (the default): tembrel's definitions lexer and parser, Scheme and
# shell values, directives and included files.
# json: tembrel's JSON definitions reader and its mapping onto the tree.
# templates: tembrel's template header, body parser, macro loaders and the
# run of the template: Scheme expressions, shell text, INCLUDE.
# shell: the shell server's exchange of commands and replies.
# cgi: the CGI form decoder, judged by a decoder of its own.
# columns: columns' option handling, entry format and layout.
# harvext: harvext's comment scanner and emitter; every definitions text it
# writes must be accepted by tembrel. The judging tembrel is the one named by
# HX_FUZZ_TEMBREL, else one built without sanitizers in <build-dir>/oracle.
#
# defs, templates, shell and cgi run Scheme and shell text confined
# (fuzz/sandbox.h): an echoing stand-in takes the place of every program
# started, and as root the fuzzer runs as nobody, so what it writes (new
# inputs, crash reports) goes to directories anybody may write.
#
# Needs clang and its runtime (Debian: clang, libclang-rt-14-dev). New
# inputs go to <build-dir>/corpus-<fuzzer>, crash reports to
# <build-dir>/artifacts-<fuzzer>/; the checked-in seeds are read only.
# Leaks are checked, with the suppressions of the sanitized test build.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=defs
case ${1:-} in
defs|json|templates|shell|cgi|columns|harvext) fuzzer=$1; shift ;;
esac
mkdir -p "$1"
build=$(cd "$1" && pwd)  # the sandboxed fuzzers work elsewhere
secs=${2:-600}
shift $(( $# > 1 ? 2 : 1 ))

san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S "$here/.." -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" >/dev/null

link() {
    clang++ -std=c++20 -g -O1 -fsanitize=fuzzer $san "$@" \
        -I"$here/../tmbr5" -I"$here/../harvext" -I"$here/../common" \
        -I"$here/../carvex" -I"$here/../snv" \
        $(pkg-config --cflags-only-I guile-3.0 | sed 's/-I/-isystem /g')
}

corpus=$build/corpus-$fuzzer
artifacts=$build/artifacts-$fuzzer/
mkdir -p "$corpus" "$artifacts"
chmod 1777 "$corpus" "$artifacts"
ASAN_OPTIONS=detect_stack_use_after_return=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
LSAN_OPTIONS=suppressions=$here/../tests/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}
export ASAN_OPTIONS LSAN_OPTIONS

# A harness over tembrel's core library, with the given sources.
link_tembrel() {
    name=$1
    shift
    ninja -C "$build" -j2 tmbr5_core
    link "$here/${name}_fuzz.cpp" "$@" \
        "$build/tmbr5/libtmbr5_core.a" "$build/carvex/libcarvex.a" "$build/snv/libsnv.a" \
        "$build/common/libcommon.a" $(pkg-config --libs guile-3.0 simdjson) -ldl \
        -o "$build/${name}_fuzz"
}

run_fuzzer() {
    name=$1
    shift
    exec "$build/${name}_fuzz" -max_total_time="$secs" -max_len=4096 -timeout=10 \
        -rss_limit_mb=4096 -artifact_prefix="$artifacts" "$@" "$corpus" "$here/corpus/$name"
}

case $fuzzer in
json)
    link_tembrel json
    run_fuzzer json -close_fd_mask=2 "$@"
    ;;
defs | templates | shell | cgi)
    link_tembrel "$fuzzer" "$here/sandbox.cpp"
    run_fuzzer "$fuzzer" -close_fd_mask=2 "$@"
    ;;
columns)
    ninja -C "$build" -j2 columns_core
    link -I"$here/../columns" "$here/columns_fuzz.cpp" "$build/columns/libcolumns_core.a" \
        "$build/carvex/libcarvex.a" "$build/common/libcommon.a" -o "$build/columns_fuzz"
    run_fuzzer columns -close_fd_mask=2 "$@"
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
    run_fuzzer harvext -dict="$here/harvext_fuzz.dict" "$@"
    ;;
esac
