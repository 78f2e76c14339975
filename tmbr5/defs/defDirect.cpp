// Definition-file directives: reading a "#" line, dispatching it by name,
// and the handlers, with the conditional sections they open and skip.
#include "defs/defDirect.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "carvex.h"
#include "defs/defScheme.h"
#include "defs/defTree.h"
#include "guile/scmDisplay.h"
#include "output/tbDep.h"
#include "run/findFile.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "tb-char-map.h"

int directive_line = 0;

namespace {

// Open #ifdef/#ifndef sections whose true part is being read, and whether
// an #if section is being skipped (where #elif is allowed). Shared by all
// included files: a section may begin in one file and end in another.
int ifdef_lvl = 0;
int skip_if_block = 0;

// File names that #line replaced: entries defined before still point at
// them.
std::vector<char *> replaced_fnames;

char *skip_white(char *p)
{
    return spn_tb_char_map_chars(p, TB_CLS_WHITESPACE);
}

int count_newlines(const char *from, const char *to)
{
    int n = 0;
    for (const char *p = from; (p = static_cast<const char *>(std::memchr(p, '\n', to - p))) != nullptr; p++)
        n++;
    return n;
}

[[noreturn]] void out_of_context(directive_enum_t id)
{
    tb_abend_at(aprf_str("'#%s' directive encountered out of context\n\tin %s on line %d\n",
                         directive_name(id), cctx->scx_fname, directive_line));
}

// ------------------------------------------------------------ directive lines

// Cuts the directive line off in place: a backslash-newline continues it
// (both become blanks, and so does the carriage return of a backslash-CR-LF),
// the final newline becomes a NUL. Every newline passed is counted. Returns
// the position after the line.
char *end_of_directive(char *text)
{
    for (char *p = text;; p++) {
        p = std::strchr(p, '\n');
        if (p == nullptr)
            return text + std::strlen(text);
        cctx->scx_line++;
        char *before = p > text && p[-1] == '\r' ? p - 1 : p;
        if (before > text && before[-1] == '\\') {
            std::memset(before - 1, ' ', p + 1 - (before - 1));
            continue;
        }
        *p = '\0';
        return p + 1;
    }
}

// Trailing white space, carriage returns included, is no part of an
// argument: "#ifdef FOO " tests FOO.
void trim_trailing_white(char *text)
{
    char *end = text + std::strlen(text);
    while (end > text && tb_char_in_class(end[-1], TB_CLS_WHITESPACE))
        *--end = '\0';
}

// ------------------------------------------------------------ skipping

// Walks the text after a directive while a section is skipped. Only
// directives that start in the first column are seen; the lines passed are
// counted. A section may end in the text that included this one.
class section_skipper {
public:
    // `sought` names the directive that must end the section, for the
    // report when the input ends first.
    section_skipper(char *start, const char *sought)
        : pos_(start), line_(cctx->scx_line), opener_file_(cctx->scx_fname), sought_(sought)
    {
    }

    // The next directive; the input ending first is fatal.
    directive_enum_t next()
    {
        if (!at_line_start_ || *pos_ != '#') {
            for (;;) {
                char *nl = std::strchr(pos_, '\n');
                if (nl == nullptr) {
                    resume_enclosing_text();
                    if (*pos_ == '#' && at_line_start_)
                        break;
                    continue;
                }
                line_++;
                pos_ = nl + 1;
                if (*pos_ == '#')
                    break;
            }
        }
        pos_ = spn_tb_char_map_chars(pos_ + 1, TB_CLS_WHITESPACE_NO_NEWLINE);
        at_line_start_ = false;
        return find_directive(pos_);
    }

    // The line of the directive found last.
    int line() const { return line_; }

    // Where scanning continues: after the line of the directive found last
    // (or at the end of the text). The context counts the lines skipped.
    char *finish()
    {
        char *nl = std::strchr(pos_, '\n');
        if (nl == nullptr) {
            pos_ += std::strlen(pos_);
        } else {
            line_++;
            pos_ = nl + 1;
        }
        cctx->scx_line = line_;
        return pos_;
    }

private:
    // The text of this context ends inside the section: go on where the
    // enclosing context stopped (after an #include or #shell line, or in
    // the middle of a line after computed definitions).
    void resume_enclosing_text()
    {
        if (cctx->scx_next == nullptr)
            tb_abend_at(aprf_str("Definition error:  in %s line %d, %s not found\n", opener_file_,
                                 directive_line, sought_));
        cctx->scx_scan = pos_ + std::strlen(pos_);
        cctx->scx_line = line_;
        pop_context();
        pos_ = cctx->scx_scan;
        line_ = cctx->scx_line;
        at_line_start_ = pos_ == cctx->scx_data || pos_[-1] == '\0' || pos_[-1] == '\n';
    }

    char *pos_;
    int line_;
    const char *opener_file_;
    bool at_line_start_ = true;
    const char *sought_;
};

// Passes the rest of a section up to its #endif, skipping nested sections
// whole. Nested sections need no recursion: each one saves the #elif
// permission of its parent.
void skip_section(section_skipper &sk)
{
    const int outer = skip_if_block;
    std::vector<int> saved;
    for (;;) {
        switch (sk.next()) {
        case DIR_ELIF:
            if (!skip_if_block)
                tb_abend_at(aprf_str("#elif directive found out of context\n\tin %s on line %d\n",
                                     cctx->scx_fname, sk.line()));
            break;
        case DIR_ENDIF:
            if (saved.empty()) {
                skip_if_block = outer;
                return;
            }
            skip_if_block = saved.back();
            saved.pop_back();
            break;
        case DIR_IF:
            saved.push_back(skip_if_block);
            skip_if_block = 1;
            break;
        case DIR_IFDEF:
        case DIR_IFNDEF:
            saved.push_back(skip_if_block);
            break;
        default:
            break;
        }
    }
}

char *skip_to_endif(char *start)
{
    section_skipper sk(start, "#endif");
    skip_section(sk);
    return sk.finish();
}

// The false part of an #ifdef: up to its #else, whose part is then read,
// or its #endif.
char *skip_to_else_end(char *start)
{
    section_skipper sk(start, "#endif");
    for (;;) {
        switch (sk.next()) {
        case DIR_ELSE:
            ifdef_lvl++;
            return sk.finish();
        case DIR_ENDIF:
            return sk.finish();
        case DIR_IF: {
            const int outer = skip_if_block;
            skip_if_block = 1;
            skip_section(sk);
            skip_if_block = outer;
            break;
        }
        case DIR_IFDEF:
        case DIR_IFNDEF:
            skip_section(sk);
            break;
        default:
            break;
        }
    }
}

char *skip_to_endmac(char *start)
{
    section_skipper sk(start, "#endmac");
    while (sk.next() != DIR_ENDMAC)
        continue;
    return sk.finish();
}

// ------------------------------------------------------------ handlers

char *doDir_invalid(directive_enum_t, char *arg, char *scan_next)
{
    fprintf(trace_fp, "WARNING:  in %s on line %d unknown directive:\n\t#%.31s\n",
            cctx->scx_fname, directive_line, arg);
    return scan_next;
}

// #ident, #let and #pragma.
char *doDir_ignore(directive_enum_t, char *, char *scan_next)
{
    return scan_next;
}

// #elif outside a skipped #if, and the ends of #macdef and #shell outside
// their blocks.
char *doDir_out_of_context(directive_enum_t id, char *, char *)
{
    out_of_context(id);
}

// The output of a command; none counts as empty.
std::string shell_output(const char *cmd)
{
    char *out = shell_cmd(cmd);
    std::string text = out != nullptr ? out : "";
    free(out);
    return text;
}

// "(expression)" or "`command`": fails when the result, after leading white
// space, is empty or begins like a false value. Any other argument passes.
char *doDir_assert(directive_enum_t, char *arg, char *scan_next)
{
    arg = skip_white(arg);
    size_t len = std::strlen(arg);
    std::string result;
    if (*arg == '(') {
        result = scm2display(eval_in_defs(arg, directive_line));
    } else if (*arg == '`' && len >= 2 && arg[len - 1] == '`') {
        arg[len - 1] = '\0';
        arg++;
        result = shell_output(arg);
    } else {
        return scan_next;
    }
    const char *lead = spn_tb_char_map_chars(result.c_str(), TB_CLS_WHITESPACE);
    if (*lead != '\0' && std::strchr("0FfNn", *lead) == nullptr)
        return scan_next;
    tb_abend_at(aprf_str("#assert yielded \"%s\":\n\t`%s`\n\tin %s on line %d\n", result.c_str(), arg,
                         cctx->scx_fname, directive_line));
}

// "NAME", "NAME value" or "NAME(...)": handed to --define as NAME=value.
char *doDir_define(directive_enum_t, char *arg, char *scan_next)
{
    char *name = skip_white(arg);
    if (!tb_char_in_class(*name, TB_CLS_IDENT_START))
        return scan_next;
    char *end = spn_tb_char_map_chars(name, TB_CLS_IDENT);
    if (*end == '(')
        return scan_next;
    std::string text(name, end);
    text += '=';
    if (tb_char_in_class(*end, TB_CLS_WHITESPACE)) {
        char *value = skip_white(end);
        if (*value != '\0')
            text.append(value, spn_tb_char_map_chars(value + 1, TB_CLS_PLAIN_VALUE));
    }
    opt_add_define(text.c_str());
    return scan_next;
}

char *doDir_undef(directive_enum_t, char *arg, char *scan_next)
{
    opt_remove_define(skip_white(arg));
    return scan_next;
}

// #ifdef and #ifndef: a name given to --define (the environment does not
// count).
char *doDir_ifdef(directive_enum_t id, char *arg, char *scan_next)
{
    const char *name = skip_white(arg);
    bool defined = *name != '\0' && get_define_str(name, 0) != nullptr;
    if (defined != (id == DIR_IFNDEF)) {
        ifdef_lvl++;
        return scan_next;
    }
    return skip_to_else_end(scan_next);
}

char *doDir_else(directive_enum_t id, char *, char *scan_next)
{
    if (ifdef_lvl < 1)
        out_of_context(id);
    ifdef_lvl--;
    return skip_to_endif(scan_next);
}

char *doDir_endif(directive_enum_t id, char *, char *scan_next)
{
    if (ifdef_lvl < 1)
        out_of_context(id);
    ifdef_lvl--;
    return scan_next;
}

// #if is never evaluated: the whole section is skipped.
char *doDir_if(directive_enum_t, char *, char *scan_next)
{
    skip_if_block = 1;
    char *next = skip_to_endif(scan_next);
    skip_if_block = 0;
    return next;
}

// The size of a file to include; 0 (after a warning when it cannot be
// examined or is not a regular file) means there is nothing to include.
size_t file_size(const char *path, struct stat *st)
{
    if (stat(path, st) != 0) {
        int err = errno;
        fprintf(trace_fp, "WARNING %d (%s):  cannot stat `%s' for include\n", err, std::strerror(err),
                path);
        return 0;
    }
    if (!S_ISREG(st->st_mode)) {
        fprintf(trace_fp, "WARNING:  `%s' must be regular file to include\n", path);
        return 0;
    }
    raise_outfile_time(*st);
    return static_cast<size_t>(st->st_size);
}

const char *ctx_name(const scan_ctx_t *ctx)
{
    const def_file_id_t *id = ctx_file_id(ctx);
    return id != nullptr ? id->dfi_path.c_str() : ctx->scx_fname;
}

// Including a file that is being read already would never end.
void check_include_cycle(const char *path, const struct stat &st)
{
    for (const scan_ctx_t *ctx = cctx; ctx != nullptr; ctx = ctx->scx_next) {
        const def_file_id_t *id = ctx_file_id(ctx);
        if (id == nullptr || id->dfi_dev != st.st_dev || id->dfi_ino != st.st_ino)
            continue;
        std::string chain = path;
        for (const scan_ctx_t *c = cctx;; c = c->scx_next) {
            chain = std::string(ctx_name(c)) + " -> " + chain;
            if (c == ctx)
                break;
        }
        tb_abend_at(aprf_str("#include cycle:  %s\n\tin %s on line %d\n", chain.c_str(),
                             cctx->scx_fname, directive_line));
    }
}

char *doDir_include(directive_enum_t, char *arg, char *scan_next)
{
    static const char *const def_suffixes[] = {"def", nullptr};
    const char *name = skip_white(arg);
    if (*name == '"' || *name == '<')
        return scan_next;

    char path[TB_PATH_MAX];
    if (*name == '\0' || find_file(name, path, def_suffixes, cctx->scx_fname) != 0) {
        fprintf(trace_fp, "WARNING:  cannot find `%s' definitions file\n", name);
        return scan_next;
    }
    struct stat st;
    size_t size = file_size(path, &st);
    if (size == 0)
        return scan_next;
    check_include_cycle(path, st);

    scan_ctx_t *ctx = read_def_file(path, size);
    if (ctx == nullptr)
        return scan_next;
    if (dep_fp != nullptr)
        add_source_file(path);
    cctx->scx_scan = scan_next;
    push_scan_ctx(ctx);
    return ctx->scx_scan;
}

// "#line NUMBER" or "#line NUMBER "FILE"": the line after the directive
// has that number (in that file).
char *doDir_line(directive_enum_t, char *arg, char *scan_next)
{
    char *p = skip_white(arg);
    if (!tb_char_in_class(*p, TB_CLS_DECIMAL_DIGIT))
        return scan_next;
    char *end;
    errno = 0;
    long line = std::strtol(p, &end, 0);
    // The counter keeps counting from the number: leave it room to grow.
    if (errno == ERANGE || line > INT_MAX / 2)
        tb_abend_at(aprf_str("'#line' number %.*s out of range\n\tin %s on line %d\n",
                             static_cast<int>(end - p), p, cctx->scx_fname, directive_line));
    cctx->scx_line = static_cast<int>(line);

    char *quote = skip_white(end);
    if (*quote != '"')
        return scan_next;
    char *close = std::strchr(quote + 1, '"');
    if (close == nullptr)
        return scan_next;
    // Generated files repeat the name at every block: keep the copy made.
    size_t len = close - quote - 1;
    if (std::strncmp(cctx->scx_fname, quote + 1, len) == 0 && cctx->scx_fname[len] == '\0')
        return scan_next;
    replaced_fnames.push_back(cctx->scx_fname);
    cctx->scx_fname = aprf("%.*s", static_cast<int>(len), quote + 1);
    return scan_next;
}

// The script runs up to a line that begins with "#endshell"; its output is
// read as definitions before the text after that line.
char *doDir_shell(directive_enum_t, char *, char *scan_next)
{
    static const char endshell[] = "#endshell";
    outfile_time = tb_now();

    char *end_line = scan_next;
    if (std::strncmp(scan_next, endshell, sizeof endshell - 1) != 0) {
        char *found = std::strstr(scan_next, "\n#endshell");
        if (found == nullptr)
            tb_abend_at(aprf_str("Missing #endshell after '#shell' in %s on line %d\n", cctx->scx_fname,
                                 directive_line));
        end_line = found + 1;
    }
    char *nl = std::strchr(end_line, '\n');
    char *resume = nl != nullptr ? nl + 1 : end_line + std::strlen(end_line);
    cctx->scx_line += count_newlines(scan_next, resume);
    if (end_line == scan_next)
        return resume;

    end_line[-1] = '\0';
    cctx->scx_scan = resume;
    char *out = shell_cmd(scan_next);
    if (out == nullptr || *out == '\0') {
        free(out);
        return resume;
    }
    scan_ctx_t *ctx = new_scan_ctx("Computed Definitions", out, std::strlen(out), 0);
    free(out);
    push_scan_ctx(ctx);
    return ctx->scx_scan;
}

char *doDir_macdef(directive_enum_t, char *, char *scan_next)
{
    return skip_to_endmac(scan_next);
}

char *doDir_error(directive_enum_t, char *arg, char *)
{
    tb_abend_at(aprf_str("#error directive -- in %s on line %d\n\t%s\n", cctx->scx_fname, directive_line,
                         skip_white(arg)));
}

// One option line, as in a configuration file.
char *doDir_option(directive_enum_t, char *arg, char *scan_next)
{
    const char *line = skip_white(arg);
    if (!opt_load_line(line))
        tb_abend_at(aprf_str("'#option %s' was refused\n\tin %s on line %d\n", line, cctx->scx_fname,
                             directive_line));
    return scan_next;
}

doDir_hdl_t *const dispatch[DIR_COUNT + 1] = {
    doDir_invalid,         // DIR_INVALID
    doDir_assert,          // DIR_ASSERT
    doDir_define,          // DIR_DEFINE
    doDir_out_of_context,  // DIR_ELIF
    doDir_else,            // DIR_ELSE
    doDir_endif,           // DIR_ENDIF
    doDir_out_of_context,  // DIR_ENDMAC
    doDir_out_of_context,  // DIR_ENDSHELL
    doDir_error,           // DIR_ERROR
    doDir_ignore,          // DIR_IDENT
    doDir_if,              // DIR_IF
    doDir_ifdef,           // DIR_IFDEF
    doDir_ifdef,           // DIR_IFNDEF
    doDir_include,         // DIR_INCLUDE
    doDir_ignore,          // DIR_LET
    doDir_line,            // DIR_LINE
    doDir_macdef,          // DIR_MACDEF
    doDir_option,          // DIR_OPTION
    doDir_ignore,          // DIR_PRAGMA
    doDir_shell,           // DIR_SHELL
    doDir_undef,           // DIR_UNDEF
    nullptr,               // DIR_COUNT
};
static_assert(std::size(dispatch) == DIR_COUNT + 1);

}  // namespace

char *doDir_directive_disp(char *name, char *scan_next)
{
    directive_enum_t id = find_directive(name);
    return dispatch[id](id, name + directive_name_len(id), scan_next);
}

char *processDirective(char *text)
{
    directive_line = cctx->scx_line;
    char *scan_next = end_of_directive(text);
    if (*text == '!')
        return scan_next;
    trim_trailing_white(text);
    char *name = skip_white(text);
    if (!tb_char_in_class(*name, TB_CLS_LETTER))
        return doDir_invalid(DIR_INVALID, name, scan_next);
    return doDir_directive_disp(name, scan_next);
}

void reset_directives()
{
    ifdef_lvl = 0;
    skip_if_block = 0;
    directive_line = 0;
    for (char *name : replaced_fnames)
        free(name);
    replaced_fnames.clear();
}
