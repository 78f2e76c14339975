// From options to a ready run: the fatal-error routines, the marker patterns,
// subblock specifications, the input list and its newest time, the option
// comments of source files, the output plan and the block order.
#include "hxinit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hxorder.h"
#include "hxscan.h"
#include "opts.h"
#include "tb-char-map.h"

regex_t define_re;
regex_t attrib_re;
const char zAttribRe[] = "\n[^*\n]*\\*[ \t]*([a-z][a-z0-9_-]*):";
const char default_pat[] = "/\\*=(\\*|([a-z][a-z0-9_]*(\\[[0-9]+\\]){0,1}|\\*)[ \t]+[a-z])";
const char pat_wrapper[] = "/\\*=(%s)";
time_t modtime = 0;
block_settings_t hx_settings;

namespace {

constexpr char zNoList[] = "ERROR:  block attr must have name list:\n\t%s\n";
constexpr size_t MAX_LIST_LINE = 4096;

void vreport(const char *head, const char *fmt, va_list ap)
{
    fputs(head, stderr);
    vfprintf(stderr, fmt, ap);
}

void compile_re(regex_t *re, const char *pattern)
{
    int rc = regcomp(re, pattern, REG_EXTENDED | REG_ICASE);
    if (rc == 0)
        return;
    char errtext[256];
    regerror(rc, re, errtext, sizeof errtext);
    die("Regex error %d (%s):  Cannot compile reg expr:\n\t%s\n", rc, errtext, pattern);
}

// A user pattern that does not start with the marker itself gets the marker
// and the group that the scanner's sub-expression 1 relies on.
std::string wrap_pattern(const char *user)
{
    size_t room = strlen(user) + 16;
    std::string pattern(room, '\0');
    int len = snprintf(pattern.data(), room, pat_wrapper, user);
    pattern.resize(size_t(len));
    return pattern;
}

bool is_space(char ch) { return tb_char_in_class(ch, TB_CLS_WHITESPACE); }

const char *skip_space(const char *text)
{
    return spn_tb_char_map_chars(text, TB_CLS_WHITESPACE);
}

const char *skip_blanks(const char *text)
{
    return spn_tb_char_map_chars(text, TB_CLS_BLANK);
}

// The argument of an option whose argument names an attribute, with a
// default for a missing or empty one; empty when the option is not given.
std::string attr_option(int index, const char *fallback)
{
    if (!cx_have(&harvextOptions, index))
        return {};
    const char *arg = cx_arg(&harvextOptions, index);
    return (arg == nullptr || *arg == '\0') ? fallback : arg;
}

std::vector<std::string> stack_of(int index)
{
    const std::vector<const char *> &stack = cx_stack(&harvextOptions, index);
    return {stack.begin(), stack.end()};
}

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
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    if (!cwd)
        fserr_die("on getcwd\n");
    const char *slash = strrchr(cwd.get(), '/');
    return slash ? slash + 1 : cwd.get();
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An input named also as the output would be replaced by the run's result.
void check_output_not_input(const output_plan_t &plan)
{
    struct stat out_sb;
    if (stat(plan.op_file.c_str(), &out_sb) != 0)
        return;
    for (const std::string &input : plan.op_inputs) {
        struct stat in_sb;
        if (stat(input.c_str(), &in_sb) == 0 && same_file(in_sb, out_sb))
            die("output file %s is also an input file\n", plan.op_file.c_str());
    }
}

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
    plan.op_tbargs = stack_of(HXOPT_TBARG);
}

} // namespace

const char *hx_prog_name()
{
    return harvextOptions.pzProgName ? harvextOptions.pzProgName : "harvext";
}

void hx_exit(int status)
{
    stop_tembrel();
    discard_partial_output();
    exit(status);
}

void die(const char *fmt, ...)
{
    std::string head = std::string(hx_prog_name()) + " error:  ";
    va_list ap;
    va_start(ap, fmt);
    vreport(head.c_str(), fmt, ap);
    va_end(ap);
    hx_exit(1);
}

void fserr_die(const char *fmt, ...)
{
    int err = errno;
    char head[512];
    snprintf(head, sizeof head, "%s fserr %d (%s):  ", hx_prog_name(), err, strerror(err));
    va_list ap;
    va_start(ap, fmt);
    vreport(head, fmt, ap);
    va_end(ap);
    hx_exit(1);
}

void set_define_re(const char *defs_to_get)
{
    std::string pattern;
    if (defs_to_get == nullptr || *defs_to_get == '\0')
        pattern = default_pat;
    else if (strncmp(defs_to_get, default_pat, 4) == 0)
        pattern = defs_to_get;
    else
        pattern = wrap_pattern(defs_to_get);
    compile_re(&define_re, pattern.c_str());
    compile_re(&attrib_re, zAttribRe);
}

subblock_spec_t fixupSubblockString(const char *text)
{
    const char *eq = strchr(text, '=');
    if (eq == nullptr)
        die(zNoList, text);
    subblock_spec_t spec;
    const char *name_end = eq;
    while (name_end > text && (name_end[-1] == ' ' || name_end[-1] == '\t'))
        --name_end;
    spec.sb_name.assign(text, name_end);

    const char *pos = skip_space(eq + 1);
    if (*pos == '\0')
        die(zNoList, spec.sb_name.c_str());
    while (*pos != '\0') {
        if (!tb_char_in_class(*pos, TB_CLS_LETTER)) {
            fprintf(stderr, "ERROR:  attribute names must start with an alphabetic character:\n\t%s\n",
                    spec.sb_name.c_str());
            optionUsage(&harvextOptions, 1);
        }
        const char *end = spn_tb_char_map_chars(pos, TB_CLS_IDENT_HYPHEN);
        spec.sb_members.emplace_back(pos, end);
        pos = skip_blanks(end);
        if (*pos == ',')
            ++pos;
        pos = skip_space(pos);
    }
    return spec;
}

void loadStdin()
{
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
        if (raw[len - 1] != '\n' || size_t(len) > MAX_LIST_LINE) {
            fputs("harvext error: input line not newline terminated\n", stderr);
            free(raw);
            hx_exit(1);
        }
        std::string name = trim(std::string_view(raw, size_t(len)));
        if (name.empty() || name[0] == '#' || access(name.c_str(), R_OK) != 0)
            continue;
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
    for (const char *input : cx_stack(&harvextOptions, HXOPT_INPUT)) {
        struct stat sb;
        if (stat(input, &sb) != 0)
            fserr_die("stat-ing %s for text file\n", input);
        if (!S_ISREG(sb.st_mode)) {
            errno = EINVAL;
            fserr_die("stat-ing %s for text file\n", input);
        }
        if (sb.st_mtime + 1 > modtime)
            modtime = sb.st_mtime + 1;
    }
}

std::string compressOptionText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char ch = text[i++];
        out += ch;
        if (ch != '\n')
            continue;
        size_t star = text.find('*', i);
        i = star == std::string_view::npos ? text.size() : star;
    }
    return out;
}

void processEmbeddedOptions(std::string_view text)
{
    static constexpr std::string_view open_mark = "/*=--";
    static constexpr std::string_view close_mark = "=*/";
    size_t pos = 0;
    for (;;) {
        size_t start = text.find(open_mark, pos);
        if (start == std::string_view::npos)
            break;
        start += open_mark.size();
        size_t end = text.find(close_mark, start);
        if (end == std::string_view::npos)
            break;
        std::string line = compressOptionText(text.substr(start, end - start));
        optionLoadLine(&harvextOptions, line.c_str());
        pos = end + close_mark.size();
    }
    load_block_settings();
}

void load_block_settings()
{
    block_settings_t settings;
    for (const char *value : cx_stack(&harvextOptions, HXOPT_SUBBLOCK))
        settings.bs_subblocks.push_back(fixupSubblockString(value));
    settings.bs_listattrs = stack_of(HXOPT_LISTATTR);
    settings.bs_common_assigns = stack_of(HXOPT_COMMON_ASSIGN);
    settings.bs_srcfile_attr = attr_option(HXOPT_SRCFILE, "srcfile");
    settings.bs_linenum_attr = attr_option(HXOPT_LINENUM, "linenum");
    settings.bs_first_index = cx_value(&harvextOptions, HXOPT_FIRST_INDEX);
    hx_settings = std::move(settings);
}

void validateOptions()
{
    set_define_re(cx_have(&harvextOptions, HXOPT_DEFS_TO_GET)
                      ? cx_arg(&harvextOptions, HXOPT_DEFS_TO_GET)
                      : nullptr);
    load_block_settings();
    if (cx_stack(&harvextOptions, HXOPT_INPUT).empty())
        optionSet(&harvextOptions, HXOPT_INPUT, "-", CX_SET_PROGRAM);
    set_modtime();
    if (cx_have(&harvextOptions, HXOPT_ORDERING) && !cx_disabled(&harvextOptions, HXOPT_ORDERING)) {
        const char *fname = cx_arg(&harvextOptions, HXOPT_ORDERING);
        if (fname != nullptr && *fname != '\0') {
            option_strequate("_-^");
            load_index_text(fname);
        }
    }
}

output_plan_t make_output_plan()
{
    output_plan_t plan;
    plan.op_inputs = stack_of(HXOPT_INPUT);
    for (const std::string &input : plan.op_inputs)
        if (input != "-")
            plan.op_dep_sources.push_back(input);
    if (pzIndexText.has_value())
        plan.op_dep_sources.emplace_back(cx_arg(&harvextOptions, HXOPT_ORDERING));
    if (cx_have(&harvextOptions, HXOPT_BASE_NAME)) {
        plan.op_base_name = cx_arg(&harvextOptions, HXOPT_BASE_NAME);
    } else {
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
    plan.op_copies = stack_of(HXOPT_COPY);
    plan.op_assigns = stack_of(HXOPT_ASSIGN);
    choose_disposition(plan);
    return plan;
}

void order_blocks()
{
    bool ordering = cx_have(&harvextOptions, HXOPT_ORDERING);
    bool no_ordering = ordering && cx_disabled(&harvextOptions, HXOPT_ORDERING);
    if (!pzIndexText && cx_have(&harvextOptions, HXOPT_FIRST_INDEX)) {
        sort_blocks(papzBlocks, SORT_BY_TYPE_NAME);
        set_first_idx(papzBlocks, cx_value(&harvextOptions, HXOPT_FIRST_INDEX));
    } else if (!no_ordering) {
        sort_blocks(papzBlocks, ordering ? SORT_BY_NAME_EQUIV : SORT_BY_NAME);
    }
}
