#!/bin/sh
# The doc-test runner on pages whose examples fail: each fault is reported
# with the page, the example and what differs, and the page fails.
#   runner_test.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$1
out=$(mktemp "${TMPDIR:-/tmp}/tbdocrun.XXXXXX") || exit 2
trap 'rm -f "$out"' EXIT
failed=0

# expect_run PAGE: the runner must fail on PAGE; its report is in $out.
expect_run() {
    if sh "$here/run_page.sh" "$here/fixtures/docs/manual/$1" "$build_dir" >"$out" 2>&1; then
        echo "FAIL: the runner passed $1" >&2
        failed=1
    fi
}

# expect_line TEXT: the report holds a line with TEXT.
expect_line() {
    if ! grep -F -e "$1" "$out" >/dev/null; then
        echo "FAIL: no line with '$1' in the report:" >&2
        sed 's/^/  | /' "$out" >&2
        failed=1
    fi
}

expect_run faults.md
expect_line "FAIL: faults.md, example 'wrong-output' (line 11):"
expect_line "-expected"
expect_line "+actual"
expect_line "FAIL: faults.md, example 'wrong-value' (line 19):"
expect_line "+ABC"
expect_line "exit status 1, expected 3; standard error:"
expect_line "    oops"
expect_line "never.txt was not written"
expect_line "faults.md: 4 of 5 examples failed"

expect_run markup.md
expect_line "markup.md:8: example name 'twice' used twice"
expect_line "markup.md:9: a value block must follow an expression block"
expect_line "markup.md:12: '../outside' is not a relative path inside the example"
exit $failed
