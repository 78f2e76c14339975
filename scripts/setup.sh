#!/bin/sh
# Build the programs and either run tembrel on the bundled example or run
# every test. Missing Debian packages are installed when run as root;
# otherwise the one apt-get command to run is printed.
#
#   sh scripts/setup.sh example    build, then generate examples/hello.*
#   sh scripts/setup.sh test       build, then run all unit and end-to-end tests
#
# BUILD_DIR (default: build) names the build directory, JOBS limits the
# number of parallel compile jobs and tests (default: one test per core),
# SANITIZE (e.g. address,undefined) builds with those sanitizers (use a
# build directory of its own).
set -eu

mode=${1:-}
case $mode in
example | test) ;;
*)
    echo "usage: sh scripts/setup.sh example|test" >&2
    exit 64
    ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
packages="guile-3.0-dev gperf cmake ninja-build gcc g++ make pkg-config libgtest-dev libbenchmark-dev libsimdjson-dev"

missing_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0
    for pkg in $packages; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' ||
            printf ' %s' "$pkg"
    done
}

install_packages() {
    missing=$(missing_packages)
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
    else
        echo "Some build packages are missing. Install them with:" >&2
        echo "  sudo apt-get install -y$missing" >&2
        exit 1
    fi
}

build_all() {
    cmake -S "$root" -B "$build" -G Ninja ${SANITIZE:+-DTEMBREL_SANITIZE="$SANITIZE"}
    ninja -C "$build" ${JOBS:+-j "$JOBS"}
}

run_example() {
    out=$build/example
    rm -rf "$out"
    mkdir -p "$out"
    (cd "$out" && "$build/tmbr5/tembrel" -L "$root/examples" "$root/examples/hello.def")
    for f in "$out"/*; do
        echo "=== $(basename "$f")"
        cat "$f"
    done
}

run_tests() {
    ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}"
}

install_packages
build_all
case $mode in
example) run_example ;;
test) run_tests ;;
esac
