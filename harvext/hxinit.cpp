// From options to a ready run: the marker pattern, the settings, the input
// list and its newest time, the ordering file and the output plan.
#include "hxinit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hxorder.h"
#include "hxrun.h"
#include "hxscan.h"
#include "hxsettings.h"
#include "opts.h"
#include "tb-char-map.h"

namespace {

// Turns the parsed options into what a run needs, first checking and loading, then planning.
// validateOptions compiles the marker pattern and block settings, makes "-" the input when none is
// named, and lets set_modtime replace that by names read from standard input and raise the shared
// modtime. make_output_plan has to run after it, because it copies the finished input list and
// tests ordering_text. It fills in the inputs before choose_disposition, which compares them with
// the output file.
constexpr size_t MAX_LIST_LINE = 4096;

bool is_space(char ch) { return tb_char_in_class(ch, TB_CLS_WHITESPACE); }

std::string trim(std::string_view text)
{
    size_t start = 0, end = text.size();
    while (start < end && is_space(text[start]))
        ++start;
    while (end > start && is_space(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

// Leading letters, digits and "_" of a text.
std::string ident_prefix(const char *text)
{
    return std::string(text, size_t(spn_tb_char_map_chars(text, TB_CLS_IDENT) - text));
}

std::string cwd_base_name()
{
    // Given a null buffer, getcwd allocates the result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    if (!cwd)
        fserr_die("on getcwd\n");
    const char *slash = strrchr(cwd.get(), '/');
    return slash ? slash + 1 : cwd.get();
}

// Device and inode decide, so "a.h" and "./a.h", or two hard links, count as one file where
// comparing names would miss them.
bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An input named also as the output would be replaced by the run's result.
void check_output_not_input(const output_plan_t &plan)
{
    struct stat out_sb;
    // An output that cannot be stat-ed is taken as not there yet, so there is nothing to compare.
    if (stat(plan.op_file.c_str(), &out_sb) != 0)
        return;
    for (const std::string &input : plan.op_inputs) {
        struct stat in_sb;
        if (stat(input.c_str(), &in_sb) == 0 && same_file(in_sb, out_sb))
            die("output file %s is also an input file\n", plan.op_file.c_str());
    }
}

// An output option wins over the tembrel option; "-" and a disabled tembrel option both lead to
// standard output. Otherwise the text goes to the named program or, when the name is missing or
// empty, to the default one.
void choose_disposition(output_plan_t &plan)
{
    if (cx_have(&harvextOptions, HXOPT_OUTPUT)) {
        const char *name = cx_arg(&harvextOptions, HXOPT_OUTPUT);
        if (strcmp(name, "-") == 0) {
            plan.op_kind = OUT_STDOUT;
        } else {
            plan.op_kind = OUT_FILE;
            plan.op_file = name;
            check_output_not_input(plan);
        }
        return;
    }
    if (cx_have(&harvextOptions, HXOPT_TEMBREL) && cx_disabled(&harvextOptions, HXOPT_TEMBREL)) {
        plan.op_kind = OUT_STDOUT;
        return;
    }
    plan.op_kind = OUT_TEMBREL;
    const char *program = cx_have(&harvextOptions, HXOPT_TEMBREL)
                              ? cx_arg(&harvextOptions, HXOPT_TEMBREL)
                              : nullptr;
    plan.op_tembrel = (program && *program) ? program : default_tembrel_program();
    plan.op_tbargs = option_stack(HXOPT_TBARG);
}

} // namespace

void loadStdin()
{
    // Reading a terminal would leave the run waiting silently for a list that nobody knows to
    // type.
    if (isatty(STDIN_FILENO)) {
        fputs("harvext error:  no inputs were specified and stdin is a tty\n", stderr);
        optionUsage(&harvextOptions, 1);
    }
    std::vector<const char *> &inputs = cx_state(&harvextOptions, HXOPT_INPUT).ov_stack;
    bool replaced = false;
    char *raw = nullptr;
    size_t room = 0;
    ssize_t len;
    while ((len = getline(&raw, &room, stdin)) > 0) {
        // A last line without its newline ends the run, and so does a line of more than 4096
        // bytes, newline included.
        if (raw[len - 1] != '\n' || size_t(len) > MAX_LIST_LINE) {
            fputs("harvext error: input line not newline terminated\n", stderr);
            free(raw);
            hx_exit(1);
        }
        std::string name = trim(std::string_view(raw, size_t(len)));
        // Trimming came first, so an indented "#" also marks a line to skip. Unreadable names are
        // dropped without a message.
        if (name.empty() || name[0] == '#' || access(name.c_str(), R_OK) != 0)
            continue;
        // The first accepted name takes over the slot of "-", later ones are appended. The stack
        // holds bare pointers and `name` dies with this turn, so the slot needs text that outlives
        // it.
        if (!replaced) {
            inputs.front() = cx_keep_text(&harvextOptions, name);
            replaced = true;
        } else {
            optionSet(&harvextOptions, HXOPT_INPUT, name.c_str(), CX_SET_PROGRAM);
        }
    }
    free(raw);
}

void set_modtime()
{
    const std::vector<const char *> &inputs = cx_stack(&harvextOptions, HXOPT_INPUT);
    if (inputs.size() == 1 && strcmp(inputs.front(), "-") == 0)
        loadStdin();
    // The stack is fetched again because loadStdin may have changed it.
    for (const char *input : cx_stack(&harvextOptions, HXOPT_INPUT)) {
        struct stat sb;
        if (stat(input, &sb) != 0)
            fserr_die("stat-ing %s for text file\n", input);
        if (!S_ISREG(sb.st_mode)) {
            // stat succeeded, so errno says nothing useful until it is set for fserr_die to
            // report.
            errno = EINVAL;
            fserr_die("stat-ing %s for text file\n", input);
        }
        // Keeps the maximum: inputs modified at 100 and 250 leave modtime at 251.
        if (sb.st_mtime + 1 > modtime)
            modtime = sb.st_mtime + 1;
    }
}

void validateOptions()
{
    set_define_re(cx_have(&harvextOptions, HXOPT_DEFS_TO_GET)
                      ? cx_arg(&harvextOptions, HXOPT_DEFS_TO_GET)
                      : nullptr);
    load_block_settings();
    // "-" is the mark by which set_modtime knows to read the list, so it must be in place before
    // that call.
    if (cx_stack(&harvextOptions, HXOPT_INPUT).empty())
        optionSet(&harvextOptions, HXOPT_INPUT, "-", CX_SET_PROGRAM);
    set_modtime();
    if (cx_have(&harvextOptions, HXOPT_ORDERING) && !cx_disabled(&harvextOptions, HXOPT_ORDERING)) {
        const char *fname = cx_arg(&harvextOptions, HXOPT_ORDERING);
        // Without a file name ordering_text stays unset, and buildPreamble then writes blocks
        // without an index.
        if (fname != nullptr && *fname != '\0') {
            option_strequate("_-^");
            load_index_text(fname);
        }
    }
}

output_plan_t make_output_plan()
{
    output_plan_t plan;
    plan.op_inputs = option_stack(HXOPT_INPUT);
    for (const std::string &input : plan.op_inputs)
        if (input != "-")
            plan.op_dep_sources.push_back(input);
    if (ordering_text.has_value())
        plan.op_dep_sources.emplace_back(cx_arg(&harvextOptions, HXOPT_ORDERING));
    if (cx_have(&harvextOptions, HXOPT_BASE_NAME)) {
        plan.op_base_name = cx_arg(&harvextOptions, HXOPT_BASE_NAME);
    } else {
        // The pattern "macro[0-9]" gives the base name "macro"; one that starts with "(" or "/"
        // gives an empty prefix and falls through to the name of the working directory.
        if (cx_have(&harvextOptions, HXOPT_DEFS_TO_GET))
            plan.op_base_name = ident_prefix(cx_arg(&harvextOptions, HXOPT_DEFS_TO_GET));
        if (plan.op_base_name.empty())
            plan.op_base_name = cwd_base_name();
    }
    plan.op_template = cx_have(&harvextOptions, HXOPT_TEMPLATE)
                           ? cx_arg(&harvextOptions, HXOPT_TEMPLATE)
                           : plan.op_base_name;
    if (cx_have(&harvextOptions, HXOPT_FILELIST)) {
        const char *attr = cx_arg(&harvextOptions, HXOPT_FILELIST);
        plan.op_filelist_attr = (attr && *attr) ? attr : "infile";
    }
    plan.op_copies = option_stack(HXOPT_COPY);
    plan.op_assigns = option_stack(HXOPT_ASSIGN);
    // Comes last because its check against overwriting an input reads op_inputs.
    choose_disposition(plan);
    return plan;
}

