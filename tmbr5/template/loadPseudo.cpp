// The template header: a small table-driven state machine over the header's
// tokens. It fixes the markers, records the output suffixes and runs the
// header's Scheme code.
#include "template/loadPseudo.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carvex.h"
#include "guile/expGuile.h"
#include "guile/scmDisplay.h"
#include "output/outFiles.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "snv.h"
#include "tb-char-map.h"
#include "template/functions.h"

char st_mac_mark[8];
char end_mac_mark[8];
int st_mac_len;
int end_mac_len;
int tpl_line;

namespace {

const std::array<const char *, PM_ST_INVALID> pm_state_names = {
    "init", "st_mark", "tmbr", "templ", "end_mark"};
const std::array<const char *, PM_EVENT_CT> pm_event_names = {
    "-*-", "marker", "end_pseudo", "tembrel", "template", "suffix", "scheme", "invalid"};
static_assert(PM_ST_INVALID == 5 && PM_EVENT_CT == 8);

// What the header needed when it went wrong, by state.
const std::array<const char *, PM_ST_INVALID> pm_need_text = {
    "need start marker", "need tembrel5 marker", "need template marker",
    "need end marker", "need end of line"};

struct pm_cell_t {
    te_pm_state next;
    te_pm_trans trans;
};

constexpr pm_cell_t BAD = {PM_ST_INVALID, PM_TR_INVALID};

// Rows: states INIT..END_MARK; columns: events, "invalid" last.
constexpr pm_cell_t pm_trans_table[PM_ST_INVALID][PM_EVENT_CT] = {
    /* INIT */
    {{PM_ST_INIT, PM_TR_SKIP_ED_MODE}, {PM_ST_ST_MARK, PM_TR_INIT_MARKER}, BAD, BAD, BAD, BAD,
     BAD, BAD},
    /* ST_MARK */
    {{PM_ST_ST_MARK, PM_TR_SKIP_ED_MODE}, BAD, BAD, {PM_ST_TMBR, PM_TR_NOOP}, BAD, BAD, BAD,
     BAD},
    /* TMBR */
    {{PM_ST_TMBR, PM_TR_SKIP_ED_MODE}, BAD, BAD, BAD, {PM_ST_TEMPL, PM_TR_NOOP}, BAD, BAD,
     BAD},
    /* TEMPL */
    {{PM_ST_TEMPL, PM_TR_SKIP_ED_MODE}, {PM_ST_END_MARK, PM_TR_TEMPL_MARKER}, BAD, BAD, BAD,
     {PM_ST_TEMPL, PM_TR_TEMPL_SUFFIX}, {PM_ST_TEMPL, PM_TR_TEMPL_SCHEME}, BAD},
    /* END_MARK */
    {BAD, BAD, {PM_ST_DONE, PM_TR_NOOP}, BAD, BAD, BAD, BAD, BAD},
};

[[noreturn]] void bad_marker(const char *fname, const char *why)
{
    tb_abend_at(aprf_str("bad template marker in %s on line %d:\n\t%s", fname, tpl_line, why));
}

bool is_ws(char ch) { return tb_char_in_class(ch, TB_CLS_WHITESPACE); }

// Header errors outside the marker checks name the header position through
// a stand-in template and macro made current while Scheme or a suffix is
// handled; the previous ones are current again afterwards.
class header_position {
public:
    header_position(const char *fname, int line)
        : saved_tpl_(current_tpl), saved_mac_(cur_macro)
    {
        std::memset(&tpl_, 0, sizeof tpl_);
        std::memset(&mac_, 0, sizeof mac_);
        tpl_.td_file = fname;
        mac_.md_code = static_cast<mac_func_t>(-1);
        mac_.md_line = line;
        current_tpl = &tpl_;
        cur_macro = &mac_;
    }
    ~header_position()
    {
        current_tpl = saved_tpl_;
        cur_macro = saved_mac_;
    }
    header_position(const header_position &) = delete;
    header_position &operator=(const header_position &) = delete;

private:
    templ_t *saved_tpl_;
    macro_t *saved_mac_;
    macro_t mac_;
    templ_t tpl_;  // last: its macro array is empty
};

// Where header Scheme is reported: the template line, or the command line.
const char *eval_file_name(const char *fname) { return fname ? fname : "<command line>"; }
int eval_line(const char *fname, int line) { return fname ? line : 1; }

// The text being evaluated stays readable for the final report when the
// evaluation does not return.
std::string header_scm_cmd;

// The display text of Scheme code evaluated at the header position.
std::string eval_header_scheme(const std::string &expr, const char *fname, int line)
{
    line = eval_line(fname, line);
    header_position at(eval_file_name(fname), line);
    const char *saved_cmd = last_scm_cmd;
    header_scm_cmd = expr;
    last_scm_cmd = header_scm_cmd.c_str();
    SCM res = tb_scm_c_eval_string_from_file_line(expr.c_str(), eval_file_name(fname), line);
    std::string text = scm2display(res);
    last_scm_cmd = saved_cmd;
    return text;
}

// A file-name format may hold "%%" and at most two "%s" (base name, then
// suffix); any other conversion would read arguments that are not there.
void check_suffix_format(const char *fmt)
{
    const char *bad = spn_tb_char_map_chars(fmt, TB_CLS_SUFFIX_FORMAT_CHAR);
    if (*bad == '\0') {
        int strings = 0;
        for (const char *p = fmt; *p != '\0'; ++p) {
            if (*p != '%')
                continue;
            if (p[1] == '%' || (p[1] == 's' && ++strings <= 2)) {
                ++p;
                continue;
            }
            bad = p;
            break;
        }
    }
    if (*bad != '\0')
        tb_abend_at(aprf_str("invalid chars in suffix format:  %s", bad));
}

const char *suffix_format_end(const char *fmt)
{
    if (*fmt == '(')
        return skip_scheme(fmt, fmt + std::strlen(fmt));
    const char *end = spn_tb_char_map_chars(fmt, TB_CLS_SUFFIX_FORMAT_CHAR);
    if (end == fmt)
        tb_abend_at("Empty suffix format");
    return end;
}

bool record_suffix_from(const char *fname)
{
    if (fname == nullptr)
        return true;
    return processing_state == PROC_STATE_LOAD_TPL && !opt_select_suffix_given();
}

void append_out_spec(out_spec_t *os)
{
    out_spec_t **link = &output_specs;
    while (*link != nullptr)
        link = &(*link)->os_next;
    *link = os;
}

// Evaluate a "(...)" format in place of its text, or in a copy of its own
// when the result does not fit.
void eval_suffix_format(out_spec_t *os, char *fmt, const char *fname, int line)
{
    std::string res = eval_header_scheme(fmt, fname, line);
    if (res.empty())
        tb_abend_at("Empty suffix format");
    if (res.size() < std::strlen(fmt)) {
        std::memcpy(fmt, res.c_str(), res.size() + 1);
        os->os_file_fmt = fmt;
    } else {
        os->os_file_fmt = cx_strdup(res.c_str());
        os->os_dealloc_fmt = 1;
    }
}

void record_suffix(const char *text, size_t sfx_len, size_t spec_len, const char *fname,
                   int line)
{
    auto *os = static_cast<out_spec_t *>(cx_malloc(sizeof(out_spec_t) + spec_len + 1));
    std::memset(os, 0, sizeof(out_spec_t) + spec_len + 1);
    std::memcpy(os->os_sfx, text, spec_len);
    os->os_line = fname != nullptr ? line : 0;
    append_out_spec(os);

    if (sfx_len == spec_len) {
        os->os_file_fmt = tb_char_in_class(text[0], TB_CLS_IDENT_START) ? "%s.%s" : "%s%s";
        return;
    }
    os->os_sfx[sfx_len] = '\0';
    char *fmt = os->os_sfx + sfx_len + 1;
    os->os_file_fmt = fmt;
    if (*fmt == '(')
        eval_suffix_format(os, fmt, fname, line);
    header_position at(eval_file_name(fname), line);
    check_suffix_format(os->os_file_fmt);
}

// A "#" line after a newline: a comment, or "#!/path" naming the shell.
const char *handle_hash_line(const char *scan)
{
    const char *nl = std::strchr(scan, '\n');
    if (nl == nullptr)
        tb_abend_at("Invalid template file");
    if (scan[1] != '!' || scan[2] != '/')
        return nl;
    const char *path_end = spn_tb_char_map_chars(scan + 2, TB_CLS_PATH_CHAR);
    std::string path(scan + 2, path_end);
    if (access(path.c_str(), X_OK) != 0)
        return nl;
    setenv("SHELL", path.c_str(), 1);
    // The name an earlier template gave is replaced; the server shell keeps
    // running under it until it restarts.
    static char *prog = nullptr;
    std::free(prog);
    prog = cx_strdup(path.c_str());
    shell_program = prog;
    server_args[0] = prog;
    return nl;
}

const char *skip_ed_mode(const char *scan, const char *fname)
{
    const char *close = std::strstr(scan + 3, "-*-");
    const char *nl = std::strchr(scan + 3, '\n');
    if (close == nullptr || (nl != nullptr && nl < close))
        bad_marker(fname, "invalid edit mode marker");
    return close + 3;
}

const char *load_end_marker(const char *scan, const char *fname)
{
    const char *after = copy_mark(scan, end_mac_mark, &end_mac_len);
    if (after == nullptr)
        bad_marker(fname, "start/end macro mark too long");
    // "+][+": the end marker was written right before the first start marker.
    if (end_mac_len == 2 * st_mac_len &&
        std::memcmp(end_mac_mark + st_mac_len, st_mac_mark, st_mac_len) == 0) {
        end_mac_len = st_mac_len;
        end_mac_mark[end_mac_len] = '\0';
        after -= st_mac_len;
    }
    if (std::strstr(end_mac_mark, st_mac_mark) != nullptr)
        bad_marker(fname, "start marker contained in end marker");
    if (std::strstr(st_mac_mark, end_mac_mark) != nullptr)
        bad_marker(fname, "end marker contained in start marker");
    return after;
}

// Scheme code in the header; its value is not used.
const char *do_scheme_expr(const char *scan, const char *fname)
{
    const char *end = skip_scheme(scan, scan + std::strlen(scan));
    std::string expr(scan, end);
    eval_header_scheme(expr, fname, tpl_line);
    tpl_line += static_cast<int>(std::count(expr.begin(), expr.end(), '\n'));
    return end;
}

const char *run_transition(te_pm_trans trans, te_pm_state state, te_pm_event event,
                           const char *scan, const char *fname)
{
    switch (trans) {
    case PM_TR_INIT_MARKER:
        scan = copy_mark(scan, st_mac_mark, &st_mac_len);
        if (scan == nullptr)
            bad_marker(fname, "start/end macro mark too long");
        return scan;
    case PM_TR_NOOP:
        return scan;
    case PM_TR_SKIP_ED_MODE:
        return skip_ed_mode(scan, fname);
    case PM_TR_TEMPL_MARKER:
        return load_end_marker(scan, fname);
    case PM_TR_TEMPL_SUFFIX:
        return do_suffix(scan, fname, tpl_line);
    case PM_TR_TEMPL_SCHEME:
        return do_scheme_expr(scan, fname);
    case PM_TR_INVALID:
        pm_invalid_transition(state, event);
        bad_marker(fname, state < PM_ST_INVALID ? pm_need_text[state] : "BROKEN FSM STATE");
    }
    bad_marker(fname, "broken pseudo-macro FSM");
}

te_pm_event word_event(const char **scan)
{
    const char *p = *scan;
    // The white space after the word is left for the next token, so that a
    // newline there is counted.
    if (option_strneqvcmp(p, "tembrel5", 8) == 0 && is_ws(p[8])) {
        *scan = p + 8;
        return PM_EV_TEMBREL;
    }
    if (option_strneqvcmp(p, "template", 8) == 0 && is_ws(p[8])) {
        *scan = p + 8;
        return PM_EV_TEMPLATE;
    }
    return PM_EV_SUFFIX;
}

}  // namespace

void pm_invalid_transition(te_pm_state state, te_pm_event event)
{
    const char *sname = (state >= 0 && state < PM_ST_INVALID) ? pm_state_names[state]
                                                               : "** OUT-OF-RANGE **";
    const char *ename = (event >= 0 && event < PM_EVENT_CT) ? pm_event_names[event]
                                                             : "** OUT-OF-RANGE **";
    snv_fprintf(stderr, "FSM Error:  in state %d (%s), event %d (%s) is invalid\n", state, sname,
            event, ename);
}

const char *copy_mark(const char *scan, char dest[8], int *len)
{
    const char *end = spn_tb_char_map_chars(scan, TB_CLS_PUNCTUATION);
    if (end - scan > 7)
        return nullptr;
    *len = static_cast<int>(end - scan);
    std::memcpy(dest, scan, *len);
    dest[*len] = '\0';
    if (tracing(TRACE_EXPRESSIONS))
        snv_fprintf(trace_fp, "marker '%s' loaded\n", dest);
    return end;
}

te_pm_event next_pm_token(const char **scan, te_pm_state state, const char *fname)
{
    const char *p = *scan;
    bool line_started = false;
    for (;;) {
        if (*p == '\n') {
            ++tpl_line;
            line_started = true;
            if (state == PM_ST_END_MARK) {
                *scan = p + 1;
                return PM_EV_END_PSEUDO;
            }
            ++p;
        } else if (is_ws(*p)) {
            ++p;
        } else if (line_started && *p == '#') {
            p = handle_hash_line(p);
        } else {
            break;
        }
    }
    *scan = p;
    if (state == PM_ST_END_MARK)
        return PM_EV_END_PSEUDO;
    if (tb_char_in_class(*p, TB_CLS_IDENT_START))
        return word_event(scan);
    if (state != PM_ST_INIT) {
        if (*p == '(')
            return PM_EV_SCHEME;
        if (p[0] == '-' && p[1] == '*' && p[2] == '-')
            return PM_EV_ED_MODE;
    }
    if (tb_char_in_class(*p, TB_CLS_SUFFIX_CHAR))
        return PM_EV_SUFFIX;
    if (tb_char_in_class(*p, TB_CLS_PUNCTUATION))
        return PM_EV_MARKER;
    tb_abend_at(aprf_str("Invalid template file: %s", fname));
}

const char *load_pseudo_mac(const char *text, const char *fname)
{
    tpl_line = 1;
    te_pm_state state = PM_ST_INIT;
    const char *scan = text;
    for (;;) {
        te_pm_event event = next_pm_token(&scan, state, fname);
        const pm_cell_t &cell = pm_trans_table[state][event];
        scan = run_transition(cell.trans, state, event, scan, fname);
        state = cell.next;
        if (state == PM_ST_DONE)
            return scan;
    }
}

const char *do_suffix(const char *text, const char *fname, int line)
{
    const char *sfx_end = spn_tb_char_map_chars(text, TB_CLS_SUFFIX_CHAR);
    const char *end = sfx_end;
    if (*sfx_end == '=') {
        header_position at(eval_file_name(fname), line);
        end = suffix_format_end(sfx_end + 1);
    }
    if (record_suffix_from(fname))
        record_suffix(text, sfx_end - text, end - text, fname, line);
    return end;
}
