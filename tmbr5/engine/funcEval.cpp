// Expression macros: loading their encoded form and evaluating them; the
// `emit` and `error-source-line` Scheme procedures.
#include "engine/funcEval.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "defs/defFind.h"
#include "defs/defLoad.h"
#include "engine/blockLoad.h"
#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "guile/expGuile.h"
#include "guile/scmProc.h"
#include "run/opts.h"
#include "run/position.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "tb-char-map.h"
#include "tb-limits.h"

const char no_def_str[] = "";

namespace {

using heap_text = std::unique_ptr<char, decltype(&std::free)>;

heap_text own(char *text) { return heap_text(text, &std::free); }

bool is_white(char c) { return tb_char_in_class(static_cast<unsigned char>(c), TB_CLS_WHITESPACE); }

// The kind of an expression text by its first character; quoted forms are
// cooked in place.
unsigned text_kind(char *text)
{
    switch (*text) {
    case '(':
    case ';':
        return EXPR_KIND_SCHEME;
    case '`':
        span_quote(text);
        return EXPR_KIND_SHELL;
    case '"':
    case '\'':
        span_quote(text);
        return EXPR_KIND_STRING;
    default:
        return EXPR_KIND_STRING;
    }
}

// Forms that need no definition name: the whole text is the expression.
bool load_unnamed(templ_t *tpl, macro_t *mac, const char **scan, char first)
{
    unsigned code;
    switch (first) {
    case '(':
    case ';':
        code = EXPR_KIND_SCHEME;
        break;
    case '`':
    case '{':
        code = EXPR_KIND_SHELL;
        break;
    case '"':
    case '\'':
        code = EXPR_KIND_STRING;
        break;
    default:
        return false;
    }
    mLoad_Unknown(tpl, mac, scan);
    if (mac->md_txt_off != 0 && first != '{' && code != EXPR_KIND_SCHEME)
        span_quote(tpl->td_text + mac->md_txt_off);
    mac->md_res = EXPR_NO_NAME | code;
    return true;
}

// The prefix characters of the name forms.
unsigned name_prefix(const char **src, size_t *len)
{
    unsigned code = 0;
    switch (**src) {
    case '-':
        code = EXPR_IF_UNDEFINED;
        break;
    case '?':
        code = EXPR_HAS_ALTERNATE;
        if (*len > 1 && (*src)[1] == '%') {
            code |= EXPR_FORMATTED;
            ++*src;
            --*len;
        }
        break;
    case '%':
        code = EXPR_FORMATTED;
        break;
    default:
        return 0;
    }
    ++*src;
    --*len;
    return code;
}

// Split the copied text of the "?" form into its two expressions.
unsigned split_alternate(templ_t *tpl, macro_t *mac, char *text)
{
    size_t len = std::strlen(text);
    char *end = const_cast<char *>(skip_expr(text, len));
    if (end >= text + len)
        abend_at_macro(tpl, mac, "`?' needs two expressions");
    if (!is_white(*end))
        abend_at_macro(tpl, mac, "No space between expressions");
    *end++ = '\0';
    while (is_white(*end))
        ++end;
    mac->md_end_idx = int(end - tpl->td_text);
    return text_kind(end) << EXPR_ALT_KIND_SHIFT;
}

// A printf format that consumes exactly the one text argument it is given:
// "%%" anywhere, at most one conversion, and that one "s" with flags, width
// (at most TB_MAX_FIELD_WIDTH) and precision only.
bool single_string_format(const char *fmt)
{
    int conversions = 0;
    for (const char *p = std::strchr(fmt, '%'); p != nullptr; p = std::strchr(p, '%')) {
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        p += std::strspn(p, "-+ #0");
        size_t digits = std::strspn(p, "0123456789");
        if (digits > 4 || (digits > 0 && std::atoi(p) > TB_MAX_FIELD_WIDTH))
            return false;
        p += digits;
        if (*p == '.') {
            ++p;
            p += std::strspn(p, "0123456789");
        }
        if (*p != 's' || ++conversions > 1)
            return false;
    }
    return true;
}

// The text and kind to evaluate; `formatted` owns a text made from a format.
struct expr_text_t {
    const char *text;
    unsigned kind;
    heap_text formatted{nullptr, &std::free};
};

void warn_block(templ_t *tpl, macro_t *mac)
{
    tpl_warning(tpl, mac, "attempted to use block macro in eval expression");
}

// The expression of a named form into *out; false when the macro yields the
// fixed result put in *fixed instead.
bool named_text(templ_t *tpl, macro_t *mac, expr_text_t *out, const char **fixed)
{
    unsigned code = unsigned(mac->md_res);
    const def_ent_t *ent = find_def_ent(tpl->td_text + mac->md_name_off, nullptr);
    if (ent == nullptr) {
        if (code & EXPR_IF_UNDEFINED) {
            *out = {tpl_text(tpl, mac), code & EXPR_KIND_MASK};
        } else if (code & EXPR_HAS_ALTERNATE) {
            *out = {tpl->td_text + mac->md_end_idx, (code & EXPR_ALT_KIND_MASK) >> EXPR_ALT_KIND_SHIFT};
        } else {
            *fixed = no_def_str;
            return false;
        }
        return true;
    }

    if (code & EXPR_IF_UNDEFINED) {
        *fixed = "";
        return false;
    }
    bool is_text = ent->de_type == VALTYP_TEXT;
    unsigned kind = code & EXPR_KIND_MASK;
    if (!is_text && (kind == EXPR_KIND_VALUE || (code & EXPR_FORMATTED))) {
        warn_block(tpl, mac);
        *fixed = "";
        return false;
    }
    if (code & EXPR_FORMATTED) {
        out->formatted = own(aprf(tpl_text(tpl, mac), ent->de_val.dvu_text));
        out->text = out->formatted.get();
    } else {
        out->text = mac->md_txt_off != 0 ? tpl_text(tpl, mac) : ent->de_val.dvu_text;
    }
    out->kind = kind;
    return true;
}

const char *run_shell(const char *cmd, int *allocated)
{
    char *output = shell_cmd(cmd);
    if (output == nullptr || *output == '\0') {
        std::free(output);
        return "";
    }
    *allocated = 1;
    return output;
}

// ------------------------------------------------- prepared Scheme texts
//
// A Scheme text that stays in place (a macro's text, the alternate of a
// "?name" form, an argument text) is prepared on its first evaluation and
// reused afterwards (expGuile.h). Entries are kept by template, then by the
// text's address; each keeps a copy of its text and is used only while the
// text at that address is the same, so a template loaded where an unloaded
// one was never runs the old one's forms. A template's entries go when its
// first expression macro is unloaded, or when a template is seen whose
// record overlaps the one they were made for.

struct prepared_text_t {
    std::string text;
    tb_scm_prepared prepared;
};

struct tpl_prepared_t {
    const char *end;  // one past the template record
    std::unordered_map<const char *, prepared_text_t> texts;
};

// By the address of the template record.
std::map<const char *, tpl_prepared_t> prepared_by_tpl;

const char *record_begin(const templ_t *tpl) { return reinterpret_cast<const char *>(tpl); }
const char *record_end(const templ_t *tpl) { return record_begin(tpl) + tpl->td_size; }

tpl_prepared_t *prepared_of(const templ_t *tpl)
{
    auto it = prepared_by_tpl.find(record_begin(tpl));
    return it != prepared_by_tpl.end() && it->second.end == record_end(tpl) ? &it->second : nullptr;
}

// Entries for a template seen for the first time: whatever overlaps its
// record was made for templates unloaded since.
tpl_prepared_t &new_prepared_of(const templ_t *tpl)
{
    const char *begin = record_begin(tpl);
    const char *end = record_end(tpl);
    auto it = prepared_by_tpl.lower_bound(begin);
    if (it != prepared_by_tpl.begin() && std::prev(it)->second.end > begin)
        --it;
    while (it != prepared_by_tpl.end() && it->first < end)
        it = prepared_by_tpl.erase(it);
    return prepared_by_tpl.emplace(begin, tpl_prepared_t{end, {}}).first->second;
}

// What is kept of `expr` after an evaluation: `made`, unless it is empty
// and the text was prepared meanwhile (by an evaluation nested in this one).
void keep_prepared(const templ_t *tpl, const char *expr, tb_scm_prepared made)
{
    tpl_prepared_t *texts = prepared_of(tpl);
    if (texts == nullptr)
        texts = &new_prepared_of(tpl);
    auto [it, added] = texts->texts.try_emplace(expr);
    prepared_text_t &kept = it->second;
    if (!added && kept.text == expr && kept.prepared && !made)
        return;
    kept.text = expr;
    kept.prepared = std::move(made);
}

// A text evaluated for the first time is read and evaluated as it is, and
// only noted: preparing it pays from its second evaluation on.
SCM eval_prepared_text(const templ_t *tpl, const char *expr, int line)
{
    prepared_text_t *seen = nullptr;
    if (tpl_prepared_t *texts = prepared_of(tpl)) {
        auto hit = texts->texts.find(expr);
        if (hit != texts->texts.end() && hit->second.text == expr)
            seen = &hit->second;
    }
    if (seen != nullptr && seen->prepared)
        return tb_scm_eval_prepared(seen->prepared, expr, tpl->td_file, line);
    tb_scm_prepared made;
    SCM value = seen != nullptr ? tb_scm_eval_prepared(made, expr, tpl->td_file, line)
                                : tb_scm_c_eval_string_from_file_line(expr, tpl->td_file, line);
    // Templates may have come and gone meanwhile: look again.
    keep_prepared(tpl, expr, std::move(made));
    return value;
}

// ------------------------------------------------------------- emit

out_stack_t *emission_port(SCM num)
{
    if (!scm_is_unsigned_integer(num, 0, ULONG_MAX))
        tb_abend_at(aprf_str("invalid emission port: %s",
                             tb_scm_to_text(scm_number_to_string(num, SCM_UNDEFINED)).c_str()));
    unsigned long levels = scm_to_ulong(num);
    out_stack_t *port = cur_fpstack;
    for (unsigned long i = 0; port != nullptr && i < levels; ++i)
        port = port->stk_prev;
    if (port == nullptr || port->stk_fp == nullptr)
        tb_abend_at(aprf_str("invalid emission port: %lu", levels));
    return port;
}

void emit_text(out_stack_t *port, const char *text, size_t len)
{
    if (len == 0)
        return;
    if (port == cur_fpstack) {
        out_write(text, len);
        return;
    }
    if (std::fwrite(text, 1, len, port->stk_fp) != len)
        tb_fserr("write", port->stk_fname);
}

void emit_value(out_stack_t *port, SCM val)
{
    for (; scm_is_pair(val); val = SCM_CDR(val))
        emit_value(port, SCM_CAR(val));
    if (SCM_UNBNDP(val) || scm_is_null(val))
        return;
    if (scm_is_string(val)) {
        std::string text = tb_scm_to_text(val);
        emit_text(port, text.data(), text.size());
        return;
    }
    const char *text = scm2display(val);
    emit_text(port, text, std::strlen(text));
}

}  // namespace

// ---------------------------------------------------------------- loading

macro_t *mLoad_Expr(templ_t *tpl, macro_t *mac, const char **scan)
{
    const char *src = reinterpret_cast<const char *>(mac->md_txt_off);
    size_t len = mac->md_res;
    if (len == 0)
        abend_at_macro(tpl, mac, "The INCLUDE macro requires a file name");
    if (load_unnamed(tpl, mac, scan, *src))
        return mac + 1;

    unsigned code = name_prefix(&src, &len);
    char *name = tpl->td_scan;
    size_t left = canonical_name(name, src, len);
    if (left > len)
        abend_at_macro(tpl, mac, "Invalid definition name");
    mac->md_name_off = uintptr_t(name - tpl->td_text);
    tpl->td_scan = name + std::strlen(name) + 1;
    src += len - left;

    if (left == 0) {
        if (code != 0)
            abend_at_macro(tpl, mac, "No text for unfound value");
        mac->md_txt_off = 0;
        mac->md_res = 0;
        return mac + 1;
    }

    char *text = tpl->td_scan;
    std::memcpy(text, src, left);
    text[left] = '\0';
    text[left + 1] = '\0';
    mac->md_txt_off = uintptr_t(text - tpl->td_text);
    tpl->td_scan = text + left + 1;

    if (code & EXPR_HAS_ALTERNATE)
        code |= split_alternate(tpl, mac, text);
    code |= text_kind(text);
    if ((code & EXPR_FORMATTED) && !single_string_format(text))
        abend_at_macro(tpl, mac, aprf_str("Invalid format for a definition value: %s", text));
    mac->md_res = code;
    return mac + 1;
}

// ------------------------------------------------------------- evaluating

const char *tpl_text(templ_t *tpl, macro_t *mac) { return mac->md_txt_off != 0 ? tpl->td_text + mac->md_txt_off : ""; }

void tpl_warning(templ_t *tpl, macro_t *mac, const char *msg)
{
    if (trace_fp != nullptr)
        std::fprintf(trace_fp, "Warning in template %s, line %d\n\t%s\n", tpl->td_file, mac->md_line, msg);
}

const char *eval_mac_expr(int *allocated)
{
    *allocated = 0;
    templ_t *tpl = current_tpl;
    macro_t *mac = cur_macro;
    unsigned code = unsigned(mac->md_res);

    expr_text_t expr{tpl_text(tpl, mac), code & EXPR_KIND_MASK};
    if (!(code & EXPR_NO_NAME)) {
        const char *fixed = nullptr;
        if (!named_text(tpl, mac, &expr, &fixed))
            return fixed;
    }

    switch (expr.kind) {
    case EXPR_KIND_SCHEME:
        return scm2display(expr.formatted ? tb_eval(expr.text) : tb_eval_template_text(expr.text));
    case EXPR_KIND_SHELL:
        return run_shell(expr.text, allocated);
    default:
        if (expr.formatted) {
            *allocated = 1;
            return expr.formatted.release();
        }
        return expr.text;
    }
}

macro_t *mFunc_Expr(templ_t *, macro_t *mac)
{
    int allocated = 0;
    const char *text = eval_mac_expr(&allocated);
    heap_text owned = own(allocated ? const_cast<char *>(text) : nullptr);
    if (*text != '\0')
        out_puts(text);
    return mac + 1;
}

SCM eval(const char *expr)
{
    switch (*expr) {
    case '(':
    case ';':
        return tb_eval_template_text(expr);
    case '`': {
        heap_text cmd = own(cx_strdup(expr));
        span_quote(cmd.get());
        heap_text output = own(shell_cmd(cmd.get()));
        return tb_scm_from_text(output ? output.get() : "");
    }
    case '"':
    case '\'': {
        heap_text text = own(cx_strdup(expr));
        span_quote(text.get());
        return tb_scm_from_text(text.get());
    }
    default:
        return tb_scm_from_text(expr);
    }
}

SCM tb_eval_template_text(const char *expr)
{
    const templ_t *tpl = current_tpl;
    if (tpl == nullptr)
        return tb_eval(expr);
    const char *saved = last_scm_cmd;
    last_scm_cmd = expr;
    SCM value = eval_prepared_text(tpl, expr, cur_macro != nullptr ? cur_macro->md_line : 0);
    last_scm_cmd = saved;
    return value;
}

void mUnload_Expr(macro_t *mac)
{
    const char *at = reinterpret_cast<const char *>(mac);
    auto it = prepared_by_tpl.upper_bound(at);
    if (it == prepared_by_tpl.begin())
        return;
    --it;
    if (at < it->second.end)
        prepared_by_tpl.erase(it);
}

SCM tb_eval(const char *expr)
{
    const char *saved = last_scm_cmd;
    last_scm_cmd = expr;
    const char *file = current_tpl != nullptr ? current_tpl->td_file : tb_prog_name();
    int line = cur_macro != nullptr ? cur_macro->md_line : 0;
    SCM res = tb_scm_c_eval_string_from_file_line(expr, file, line);
    last_scm_cmd = saved;
    return res;
}

// ---------------------------------------------------- Scheme procedures

SCM tb_scm_emit(SCM args)
{
    out_stack_t *port = cur_fpstack;
    for (; scm_is_pair(args); args = SCM_CDR(args)) {
        SCM arg = SCM_CAR(args);
        if (scm_is_number(arg))
            port = emission_port(arg);
        else
            emit_value(port, arg);
    }
    return SCM_UNDEFINED;
}

SCM tb_scm_error_source_line()
{
    bool in_template = current_tpl != nullptr && cur_macro != nullptr;
    tb_source_position_t pos = tb_current_position();
    const char *where = in_template ? current_tpl->td_name : pos.file;
    const char *text = in_template ? tpl_text(current_tpl, cur_macro) : last_scm_cmd;
    std::fputs(tb_scm_error_heading(where, pos.line, text).c_str(), stderr);
    std::fflush(stderr);
    return SCM_UNDEFINED;
}
