#!/bin/sh
# Check that every program's sources include only their own layer and the
# layers below it, so that no include circle can form between layers.
#
#   sh scripts/check-layers.sh [ROOT]
#
# A source's layer is its first folder below the program directory, or its
# file name without extension when it sits at the top. The table lists each
# program's layers from the bottom up; a source in no listed layer is an
# error too, so that a new folder or file takes its place in the order on
# purpose. Quoted includes that name no file of the program (the other
# libraries) are left alone. Prints one line per fault; exits 1 if any.
set -eu

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

layer_table() {
    cat <<'TABLE'
tmbr5    run output guile shell defs template engine library tbInit tembrel
harvext  opts hxrun hxsettings hxemit hxorder hxscan hxout hxinit harvext
carvex   carvex strings paths report values state usage procs files process
TABLE
}

# "<file>" for every source of a program, then "<file> <included file>" for
# each of its quoted includes that names a file of the program, both
# relative to the program directory.
program_includes() {
    dir=$1
    (cd "$dir" && find . -name '*.h' -o -name '*.cpp') | sed 's|^\./||' | sort |
    while read -r file; do
        echo "$file"
        here=$(dirname "$file")
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$dir/$file" |
        while read -r inc; do
            if [ "$here" != . ] && [ -f "$dir/$here/$inc" ]; then
                echo "$file $here/$inc"
            elif [ -f "$dir/$inc" ]; then
                echo "$file $inc"
            fi
        done
    done
}

check_program() {
    program=$1
    layers=$2
    [ -d "$root/$program" ] || { echo "$program: no such directory under $root"; return; }
    program_includes "$root/$program" | awk -v program="$program" -v layers="$layers" '
        function layer_of(path,   parts) {
            if (split(path, parts, "/") > 1)
                return parts[1]
            sub(/\.[^.]*$/, "", path)
            return path
        }
        BEGIN { n = split(layers, order, " "); for (i = 1; i <= n; ++i) rank[order[i]] = i }
        {
            from = layer_of($1)
            if (NF == 1) {
                if (!(from in rank))
                    printf "%s/%s: in no layer (%s)\n", program, $1, from
                next
            }
            to = layer_of($2)
            if ((from in rank) && (to in rank) && rank[to] > rank[from])
                printf "%s/%s: includes %s: layer %s is above %s\n", program, $1, $2, to, from
        }'
}

faults=$(layer_table | while read -r program layers; do check_program "$program" "$layers"; done)
[ -z "$faults" ] && exit 0
echo "$faults"
exit 1
