# Split one manual page into its examples, for run_page.sh.
#
# Input: a Markdown page. Output: under the directory `dir`, one folder per
# example (1, 2, ...) holding a file `plan` and the fenced blocks b1, b2, ...
# that the plan names. A plan is a list of lines:
#   name NAME            the example's name
#   line N               the page line where the example starts
#   status N             the exit status its last run must end with
#   file PATH BLOCK      write BLOCK to PATH before the first run
#   run BLOCK            run BLOCK with sh -e
#   expr BLOCK           run BLOCK as a Scheme expression in a template
#   stdout BLOCK         the last run's expected standard output
#   stderr BLOCK         the last run's expected standard error
#   value BLOCK          the last expression's expected text
#   output PATH BLOCK    the expected content of PATH after all runs
# Faults in the page's example markup are reported as "page:line: text" on
# standard error, and the program exits 1.

function fault(text) {
    printf "%s:%d: %s\n", page, NR, text > "/dev/stderr"
    faults++
}

function plan(text) {
    print text > (dir "/" example "/plan")
}

function end_example() {
    if (example && !steps)
        fault("example '" name "' has no run, expression or file block")
    if (example)
        close(dir "/" example "/plan")
    in_example = 0
}

# A path a block may name: relative, no "..", no blanks.
function good_path(p) {
    return p != "" && p !~ /^\// && p !~ /(^|\/)\.\.(\/|$)/ && p !~ /[ \t]/
}

BEGIN { example = 0; faults = 0; in_fence = 0 }

in_fence {
    if ($0 == fence) {
        in_fence = 0
        close(block_file)
        next
    }
    if (block_file != "")
        print > block_file
    next
}

/^<!-- example: / {
    end_example()
    line = $0
    sub(/^<!-- example: */, "", line)
    if (line !~ / *-->$/) {
        fault("example line does not end with -->")
        next
    }
    sub(/ *-->$/, "", line)
    n = split(line, word, / +/)
    name = word[1]
    status = 0
    for (i = 2; i <= n; i++) {
        if (word[i] ~ /^status=[0-9]+$/)
            status = substr(word[i], 8)
        else
            fault("unknown example attribute '" word[i] "'")
    }
    if (name == "")
        fault("example without a name")
    if (name in seen)
        fault("example name '" name "' used twice")
    seen[name] = 1
    example++
    in_example = 1
    steps = 0
    blocks = 0
    last_run = ""
    system("mkdir -p '" dir "/" example "'")
    plan("name " name)
    plan("line " NR)
    plan("status " status)
    next
}

/^#+( |$)/ { end_example(); next }

/^```/ {
    match($0, /^`+/)
    fence = substr($0, 1, RLENGTH)
    info = substr($0, RLENGTH + 1)
    in_fence = 1
    block_file = ""
    if (!in_example)
        next
    n = split(info, word, / +/)
    lang = word[1]
    kind = ""; path = ""
    for (i = 2; i <= n; i++) {
        if (word[i] ~ /^file=/)        { kind = "file"; path = substr(word[i], 6) }
        else if (word[i] ~ /^output=/) { kind = "output"; path = substr(word[i], 8) }
        else if (word[i] == "run" || word[i] == "expr" || word[i] == "stdout" \
                 || word[i] == "stderr" || word[i] == "value") {
            if (kind != "")
                fault("a block has one role, this one has two")
            kind = word[i]
        } else
            fault("unknown block attribute '" word[i] "'")
    }
    if (kind == "")
        next
    if ((kind == "file" || kind == "output") && !good_path(path)) {
        fault("'" path "' is not a relative path inside the example")
        next
    }
    if (kind == "run" && lang != "sh")
        fault("a run block must be ```sh run")
    if (kind == "expr" && lang != "scheme")
        fault("an expression block must be ```scheme expr")
    if ((kind == "stdout" || kind == "stderr") && last_run == "")
        fault("a " kind " block before any run or expression")
    if (kind == "stdout" && last_run == "expr")
        fault("an expression's text goes in a value block")
    if (kind == "value" && last_run != "expr")
        fault("a value block must follow an expression block")
    if (kind == "run" || kind == "expr")
        last_run = kind
    blocks++
    steps++
    block_file = dir "/" example "/b" blocks
    printf "" > block_file
    plan(kind (path != "" ? " " path : "") " b" blocks)
    next
}

END {
    if (in_fence)
        fault("a fenced block is not closed")
    end_example()
    exit faults ? 1 : 0
}
