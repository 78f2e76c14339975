#!/bin/sh
# Run one end-to-end case folder in a fresh temporary directory.
#
#   <case>/cmd       shell text to run (required); $TEMBREL, $HARVEXT and
#                    $COLUMNS name the programs under test, $CASE the folder
#   <case>/in/       copied into the work directory before the run
#   <case>/stdin     fed to the command's standard input (else /dev/null)
#   <case>/stdout    expected standard output (else not compared)
#   <case>/stderr    expected standard error (else not compared)
#   <case>/status    expected exit status (else 0)
#   <case>/out/      every file here must exist in the work directory with
#                    exactly this content
#
# HOME points into the work directory so no user configuration leaks in.
set -u
case_dir=$1
build_dir=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/tbcase.XXXXXX") || exit 2
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/home"
[ -d "$case_dir/in" ] && cp -R "$case_dir/in/." "$work/"

fail() { echo "FAIL: $*" >&2; failed=1; }
failed=0

(
    cd "$work" || exit 2
    HOME=$work/home
    TEMBREL=$build_dir/tmbr5/tembrel
    HARVEXT=$build_dir/harvext/harvext
    COLUMNS=$build_dir/columns/columns
    CASE=$case_dir
    export HOME TEMBREL HARVEXT COLUMNS CASE
    unset TEMBREL_MAKE_DEP DEPENDENCIES_OUTPUT REQUEST_METHOD
    if [ -f "$case_dir/stdin" ]; then input=$case_dir/stdin; else input=/dev/null; fi
    sh "$case_dir/cmd" <"$input" >"$work/.stdout" 2>"$work/.stderr"
    echo $? >"$work/.status"
)

want_status=0
[ -f "$case_dir/status" ] && want_status=$(cat "$case_dir/status")
got_status=$(cat "$work/.status")
[ "$got_status" = "$want_status" ] || fail "exit status $got_status, expected $want_status"

for stream in stdout stderr; do
    if [ -f "$case_dir/$stream" ] && ! cmp -s "$case_dir/$stream" "$work/.$stream"; then
        fail "$stream differs:"
        diff "$case_dir/$stream" "$work/.$stream" >&2
    fi
done

if [ -d "$case_dir/out" ]; then
    for want in $(cd "$case_dir/out" && find . -type f); do
        if [ ! -f "$work/$want" ]; then
            fail "missing output $want"
        elif ! cmp -s "$case_dir/out/$want" "$work/$want"; then
            fail "output $want differs:"
            diff "$case_dir/out/$want" "$work/$want" >&2
        fi
    done
fi

if [ $failed -ne 0 ]; then
    echo "--- stderr of the run:" >&2
    cat "$work/.stderr" >&2
fi
exit $failed
