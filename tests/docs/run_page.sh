#!/bin/sh
# Run the examples of one manual page; README.md beside this script
# describes the markup. Usage: run_page.sh PAGE.md BUILD_DIR
#
# Each example runs in its own directory under one temporary directory,
# with HOME beside it, the built tembrel, harvext and columns first on PATH,
# and no option presets or CGI variables from the caller's environment.
set -u
page=$1
build_dir=$(cd "$2" && pwd) || exit 2
here=$(cd "$(dirname "$0")" && pwd)
page_name=${page##*/docs/manual/}

work=$(mktemp -d "${TMPDIR:-/tmp}/tbdoc.XXXXXX") || exit 2
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

awk -v page="$page_name" -v dir="$work/plan" -f "$here/extract.awk" "$page" || exit 1

for v in $(env | grep -E '^(TEMBREL|HARVEXT|COLUMNS)_[A-Za-z0-9_]*=' | sed 's/=.*//'); do
    unset "$v"
done
unset COLUMNS DEPENDENCIES_OUTPUT REQUEST_METHOD QUERY_STRING CONTENT_LENGTH
PATH=$build_dir/tmbr5:$build_dir/harvext:$build_dir/columns:/usr/local/bin:/usr/bin:/bin
LC_ALL=C
TZ=UTC0
export PATH LC_ALL TZ

examples=0
failures=0

# fail WHAT: report one fault of the current example.
fail() {
    [ "$failed" -eq 0 ] && echo "FAIL: $page_name, example '$name' (line $line):" >&2
    echo "  $*" >&2
    failed=1
}

# compare EXPECTED ACTUAL WHAT: byte-for-byte, with a diff when they differ.
compare() {
    cmp -s "$1" "$2" && return 0
    fail "$3 differs (- expected, + actual):"
    diff -u "$1" "$2" | sed '1,2d' >&2
    return 1
}

# The text of a value block: its lines without the final newline.
strip_last_newline() {
    awk 'NR > 1 { print prev } { prev = $0 } END { if (NR) printf "%s", prev }' "$1"
}

# run_step KIND BLOCK: run a shell block or an expression, leaving its
# standard output, standard error and status in $out/.
run_step() {
    if [ "$1" = run ]; then
        (cd "$ex" && HOME=$home sh -e "$2" </dev/null >"$out/stdout" 2>"$out/stderr")
    else
        { printf '[= tembrel5 template =]\n[= '; cat "$2"; printf ' =]'; } >"$ex/.expr.tpl"
        if [ -n "$defs" ]; then set -- "$defs"; else set -- --no-definitions; fi
        (cd "$ex" && HOME=$home tembrel -T .expr.tpl "$@" </dev/null >"$out/stdout" 2>"$out/stderr")
    fi
    echo $? >"$out/status"
}

# check_status WANT: after a run, its status must be WANT.
check_status() {
    got=$(cat "$out/status")
    [ "$got" = "$1" ] && return 0
    fail "exit status $got, expected $1; standard error:"
    sed 's/^/    /' "$out/stderr" >&2
}

run_example() {
    plan=$1/plan
    ex=$work/ex.$examples
    home=$work/home.$examples
    out=$work/out.$examples
    mkdir "$ex" "$home" "$out"
    failed=0
    defs=
    runs=0
    while read -r key a b; do
        case $key in
        name) name=$a ;;
        line) line=$a ;;
        status) status=$a ;;
        file)
            mkdir -p "$ex/$(dirname "$a")"
            cp "$1/$b" "$ex/$a"
            case $a in *.def | *.json) [ -z "$defs" ] && defs=$a ;; esac ;;
        run | expr) runs=$((runs + 1)) ;;
        esac
    done <"$plan"
    done_runs=0
    while read -r key a b; do
        case $key in
        run | expr)
            done_runs=$((done_runs + 1))
            run_step "$key" "$1/$a"
            want=0
            [ "$done_runs" -eq "$runs" ] && [ "$key" = run ] && want=$status
            check_status "$want" ;;
        stdout) compare "$1/$a" "$out/stdout" "standard output" || : ;;
        stderr) compare "$1/$a" "$out/stderr" "standard error" || : ;;
        value)
            strip_last_newline "$1/$a" >"$out/value"
            compare "$out/value" "$out/stdout" "the expression's value" || : ;;
        esac
    done <"$plan"
    while read -r key a b; do
        [ "$key" = output ] || continue
        if [ -f "$ex/$a" ]; then
            compare "$1/$b" "$ex/$a" "$a" || :
        else
            fail "$a was not written"
        fi
    done <"$plan"
    [ "$failed" -eq 0 ] || failures=$((failures + 1))
}

n=1
while [ -d "$work/plan/$n" ]; do
    examples=$n
    run_example "$work/plan/$n"
    n=$((n + 1))
done

if [ "$failures" -ne 0 ]; then
    echo "$page_name: $failures of $examples examples failed" >&2
    exit 1
fi
echo "$page_name: $examples examples passed"
