// CASE selection: loading the selections with their operators (regular
// expressions compiled once, when the template loads), running the first
// selection that accepts the sample, and the string-match Scheme operators.
#include "engine/funcCase.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "carvex.h"
#include "engine/funcEval.h"
#include "engine/blockLoad.h"
#include "engine/funcIf.h"
#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "guile/expGuile.h"
#include "run/tembrel.h"
#include "tb-char-map.h"
#include "template/tpParse.h"

// ------------------------------------------------------ regular expressions

posix_regex::~posix_regex()
{
    // A regex_t may be handed to regfree only after a successful regcomp, which is what compiled_
    // records.
    if (compiled_)
        regfree(&re_);
}

int posix_regex::compile(const char *pattern, int flags)
{
    // Compiling again releases the earlier expression first. The flag is cleared at once, so a
    // failing regcomp below leaves nothing for the destructor to free.
    if (compiled_) {
        regfree(&re_);
        compiled_ = false;
    }
    int rc = regcomp(&re_, pattern, flags);
    compiled_ = rc == 0;
    return rc;
}

std::string posix_regex::error_text(int code) const
{
    // Room for 256 characters and the NUL; regerror cuts a longer message to fit.
    char buf[257];
    regerror(code, &re_, buf, sizeof buf);
    return buf;
}

bool posix_regex::first_match(const char *text, regmatch_t *match) const
{
    // Reports the leftmost match, with its offsets in `match`. An object that holds no compiled
    // expression matches nothing, and `match` is then left unset.
    return compiled_ && regexec(&re_, text, 1, match, 0) == 0;
}

// Compiles or ends the run: on return the expression is ready for use, so callers need no check of
// their own.
void compile_re(posix_regex *re, const char *pattern, int flags)
{
    int rc = re->compile(pattern, flags);
    if (rc == 0)
        return;
    // The pattern ends its own line so that the report after it starts on one.
    std::fprintf(stderr, "Invalid regular expression:  error %d (%s):\n%s\n", rc,
                 re->error_text(rc).c_str(), pattern);
    tb_abend_at("Bad regular expression");
}

// Changes the text in place, ASCII letters only; other bytes keep their value whatever the locale.
void up_case(char *text)
{
    for (; *text != '\0'; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = static_cast<char>(*text - 'a' + 'A');
}

// ------------------------------------------------------------------ tests

namespace {

// Finds where a tail as long as `value` starts in `sample`: for "foobar" and "bar" that is 6 - 3 =
// 3. The offset is meaningful only when the function returns true, since the subtraction wraps for
// a longer value.
bool has_tail(const char *sample, const char *value, size_t *at)
{
    size_t slen = std::strlen(sample);
    size_t vlen = std::strlen(value);
    *at = slen - vlen;
    return slen >= vlen;
}

// The tests follow the strcmp convention: 0 means a match, -1 means none.
int result(bool matched) { return matched ? 0 : -1; }

}  // namespace

int Select_Compare_Full(const char *sample, const char *value, const posix_regex *)
{
    return result(std::strcmp(sample, value) == 0);
}

int Select_Compare_End(const char *sample, const char *value, const posix_regex *)
{
    size_t at;
    // has_tail must come first, because it sets `at` and rules out a value longer than the sample.
    return result(has_tail(sample, value, &at) && std::strcmp(sample + at, value) == 0);
}

int Select_Compare_Start(const char *sample, const char *value, const posix_regex *)
{
    return result(std::strncmp(sample, value, std::strlen(value)) == 0);
}

int Select_Compare(const char *sample, const char *value, const posix_regex *)
{
    return result(std::strstr(sample, value) != nullptr);
}

int Select_Equivalent_Full(const char *sample, const char *value, const posix_regex *)
{
    return result(option_streqvcmp(sample, value) == 0);
}

int Select_Equivalent_End(const char *sample, const char *value, const posix_regex *)
{
    size_t at;
    return result(has_tail(sample, value, &at) && option_streqvcmp(sample + at, value) == 0);
}

int Select_Equivalent_Start(const char *sample, const char *value, const posix_regex *)
{
    return result(option_strneqvcmp(sample, value, static_cast<int>(std::strlen(value))) == 0);
}

// The value was upper-cased when it was loaded.
int Select_Equivalent(const char *sample, const char *value, const posix_regex *)
{
    std::string upper(sample);
    up_case(upper.data());
    return result(std::strstr(upper.c_str(), value) != nullptr);
}

int Select_Match_Full(const char *sample, const char *, const posix_regex *re)
{
    regmatch_t m;
    // The leftmost match has to span the whole sample: "[0-9]+" accepts "42", but on "42x" its
    // match ends at 2 of 3 and fails.
    return result(re->first_match(sample, &m) && m.rm_so == 0 &&
                  static_cast<size_t>(m.rm_eo) == std::strlen(sample));
}

int Select_Match_End(const char *sample, const char *, const posix_regex *re)
{
    regmatch_t m;
    // Judges the leftmost match alone: "b+" on "abb" spans 1 to 3 and passes, while on "abcb" it
    // spans 1 to 2 and fails, although a later "b" ends the sample.
    return result(re->first_match(sample, &m) && static_cast<size_t>(m.rm_eo) == std::strlen(sample));
}

int Select_Match_Start(const char *sample, const char *, const posix_regex *re)
{
    regmatch_t m;
    return result(re->first_match(sample, &m) && m.rm_so == 0);
}

int Select_Match(const char *sample, const char *, const posix_regex *re)
{
    regmatch_t m;
    return result(re->first_match(sample, &m));
}

int Select_Match_Always(const char *, const char *, const posix_regex *) { return 0; }

int Select_Match_Existence(const char *sample, const char *, const posix_regex *)
{
    // Compares addresses, not text: a sample that merely spells the same as no_def_str counts as
    // existing.
    return result(sample != no_def_str);
}

int Select_Match_NonExistence(const char *sample, const char *, const posix_regex *)
{
    return result(sample == no_def_str);
}

namespace {

// By the low four bits of a selection code.
struct select_kind_t {
    select_test_t *test;
    const char *trace_name;
};
constexpr int SELECT_KIND_CT = 15;
// The order is fixed by the operator bits that selection_type_complete adds up: 1 for a leading
// star, 2 for a trailing one, 4 for equivalence, 8 for a regular expression. Index 3, for
// instance, is the exact comparison with both stars, hence "contains". The last three entries take
// no value.
constexpr std::array<select_kind_t, SELECT_KIND_CT> select_kinds = {{
    {Select_Compare_Full, "COMPARE_FULL"},
    {Select_Compare_End, "COMPARE_END"},
    {Select_Compare_Start, "COMPARE_START"},
    {Select_Compare, "CONTAINS"},
    {Select_Equivalent_Full, "EQUIVALENT_FULL"},
    {Select_Equivalent_End, "EQUIVALENT_END"},
    {Select_Equivalent_Start, "EQUIVALENT_START"},
    {Select_Equivalent, "EQUIV_CONTAINS"},
    {Select_Match_Full, "MATCH_FULL"},
    {Select_Match_End, "MATCH_END"},
    {Select_Match_Start, "MATCH_START"},
    {Select_Match, "MATCH_WITHIN"},
    {Select_Match_Always, "MATCH_ALWAYS"},
    {Select_Match_Existence, "MATCH_EXISTENCE"},
    {Select_Match_NonExistence, "MATCH_NONEXISTENCE"},
}};
static_assert((FTYP_SELECT_MATCH_NONEXISTENCE & 0xF) == SELECT_KIND_CT - 1);

const select_kind_t &kind_of(int code) { return select_kinds[code & 0xF]; }

bool is_match_code(int code) { return code >= FTYP_SELECT_MATCH_FULL && code <= FTYP_SELECT_MATCH; }

bool has_no_value(int code) { return code >= FTYP_SELECT_MATCH_ANYTHING; }

// ------------------------------------------------------------- loading

// The CASE being loaded and its last selection; CASEs nest.
struct case_stack {
    macro_t *case_mac;
    macro_t *last_select;
};
// Selections are chained through last_select while a body loads. mLoad_Case replaces the pair
// under a value_scope, so an inner CASE hands the outer one its own chain back.
case_stack current_case = {nullptr, nullptr};

// Right after CASE: only selections and comments.
const load_proc_table_t &selection_only_table()
{
    static const load_proc_table_t table = [] {
        load_proc_table_t t;
        // Anything not named below goes to mLoad_Bogus, including ESAC, so a CASE needs at least
        // one selection before it can end.
        t.fill(mLoad_Bogus);
        t[FTYP_SELECT] = mLoad_Select;
        t[FTYP_COMMENT] = mLoad_Comment;
        return t;
    }();
    return table;
}

// In force from the first selection on: the base loaders handle the macros of selection bodies,
// and the two changes let the next selection or ESAC close a body.
const load_proc_table_t &case_table()
{
    static const load_proc_table_t table =
        derive_load_table({{FTYP_SELECT, mLoad_Select}, {FTYP_ESAC, mLoad_Ending}});
    return table;
}

[[noreturn]] void invalid_selection() { tb_abend_at("Invalid selection clause"); }

bool token_ends(std::string_view text, size_t at)
{
    // The view carries a length, but a NUL inside it ends the token as well.
    return at >= text.size() || text[at] == '\0' || tb_char_in_class(text[at], TB_CLS_WHITESPACE);
}

// The value of a selection, stored in the text area and cooked.
char *store_value(templ_t *tpl, macro_t *mac, std::string_view value, int code)
{
    // Storing comes first because the quotes are removed and the case is changed in place, in the
    // template's own copy.
    mac->md_txt_off = tpl_store_text(tpl, value.data(), value.size());
    char *text = tpl->td_text + mac->md_txt_off;
    if (*text == '"' || *text == '\'')
        span_quote(text);
    // Select_Equivalent upper-cases just the sample, so the value has to be prepared here. The
    // other equivalence tests compare through option_streqvcmp or option_strneqvcmp and take the
    // value as written.
    if (code == FTYP_SELECT_EQUIVALENT)
        up_case(text);
    return text;
}

void compile_selection(macro_t *mac, const char *pattern, int flags)
{
    if (tracing(TRACE_EVERYTHING))
        std::fprintf(trace_fp, "Compiling '%s' with bits 0x%lX\n", pattern, static_cast<unsigned long>(flags));
    // The object is owned locally while compiling can still fail; on success md_pvt takes
    // ownership until mUnload_Select deletes it.
    auto re = std::make_unique<posix_regex>();
    compile_re(re.get(), pattern, flags);
    mac->md_pvt = re.release();
}

// ------------------------------------------------------------- running

// ---------------------------------------------------- Scheme operators

SCM string_test(SCM text, SCM pattern, select_test_t *test)
{
    const char *t = tb_scm2zchars(text, "text to match");
    const char *p = tb_scm2zchars(pattern, "match expr");
    // No expression is passed, so this helper suits just the tests that ignore their third
    // argument.
    return scm_from_bool(test(t, p, nullptr) == 0);
}

SCM regex_test(SCM text, SCM pattern, select_test_t *test, int flags)
{
    const char *t = tb_scm2zchars(text, "text to match");
    const char *p = tb_scm2zchars(pattern, "match expr");
    // Compiled anew on each call and released on return, unlike the expressions of a template's
    // selections. A bad pattern ends the run.
    posix_regex re;
    compile_re(&re, p, flags);
    bool matched = test(t, p, &re) == 0;
    return scm_from_bool(matched);
}

constexpr int RE_CASE = REG_EXTENDED;
constexpr int RE_NOCASE = REG_EXTENDED | REG_ICASE;

}  // namespace

// ------------------------------------------------------------- loading

int selection_type_complete(std::string_view text, int *re_flags, std::string_view *value)
{
    *re_flags = 0;
    *value = {};
    // The code is built by adding operator bits to the plain full comparison. "*~* foo" adds 1 for
    // the first star, 8 for the tilde, 4 because it is single, and 2 for the second star, 15 in
    // all, and leaves "foo" as the value.
    int code = FTYP_SELECT_COMPARE_FULL;
    size_t at = 0;
    if (!text.empty() && text[0] == '*') {
        // A star standing alone accepts any sample; with more text behind it, it means the value
        // need not begin where the sample does.
        if (token_ends(text, 1))
            return FTYP_SELECT_MATCH_ANYTHING;
        code += 0x0001;
        at = 1;
    }
    // Text that is exhausted here yields NUL, which falls to the default case and is rejected.
    char op = at < text.size() ? text[at] : '\0';
    switch (op) {
    case '=':
        // A doubled sign asks for an exact comparison, a single one for equivalence. `at` ends up
        // past the operator either way.
        if (++at < text.size() && text[at] == '=')
            ++at;
        else
            code += 0x0004;
        break;
    case '~':
        code += 0x0008;
        *re_flags = RE_CASE;
        if (++at < text.size() && text[at] == '~')
            ++at;
        else
            code += 0x0004;
        break;
    case '!':
    case '+':
        // The existence tests are two characters long and must end there: "!E" is accepted, "!Ex"
        // is not. They return with `value` still empty.
        if (at + 1 < text.size() && (text[at + 1] == 'E' || text[at + 1] == 'e') && token_ends(text, at + 2))
            return op == '!' ? FTYP_SELECT_MATCH_NONEXISTENCE : FTYP_SELECT_MATCH_EXISTENCE;
        invalid_selection();
    default:
        invalid_selection();
    }
    if (at < text.size() && text[at] == '*') {
        ++at;
        code += 0x0002;
    }
    // The operator has to be set off from its value by whitespace, so "==foo" is refused.
    if (!token_ends(text, at))
        invalid_selection();
    while (at < text.size() && tb_char_in_class(text[at], TB_CLS_WHITESPACE))
        ++at;
    *value = text.substr(at);
    return code;
}

macro_t *mLoad_Case(templ_t *tpl, macro_t *mac, const char **scan)
{
    // md_res holds the length of the macro's text at this point; zero means CASE was given nothing
    // to evaluate.
    if (mac->md_res == 0)
        tb_abend_at("expressionless CASE");
    macro_t *first = mLoad_Expr(tpl, mac, scan);
    // The CASE macro itself starts as the last selection, so the first real one is linked from it
    // without a special case.
    value_scope<case_stack> selections(current_case, {mac, mac});
    load_table_scope table(selection_only_table());
    macro_t *slot = load_block_body(tpl, mac, first, scan, "ESAC not found");
    // Closes the chain at the slot after the body. With CASE at 4, selections at 5 and 8 and that
    // slot at 11, the links run 4, 5, 8, 11; mFunc_Case depends on this to find the end of the
    // last selection's body.
    current_case.last_select->md_sib_idx = index_of(tpl, slot);
    mac->md_end_idx = index_of(tpl, slot);
    return slot;
}

macro_t *mLoad_Select(templ_t *tpl, macro_t *mac, const char **)
{
    // Lifts the restriction that held right after CASE: from here on ordinary macros may follow as
    // the selection's body.
    load_proc_table = &case_table();  // mLoad_Case puts the outer table back
    // Until it is loaded, the macro keeps the address of its raw clause in md_txt_off and the
    // length in md_res. Both are read here before they are cleared and given their lasting
    // meanings, a text offset and the regex flags.
    std::string_view text(reinterpret_cast<const char *>(mac->md_txt_off), mac->md_res);
    int flags = 0;
    std::string_view value;
    int code = selection_type_complete(text, &flags, &value);
    mac->md_txt_off = 0;
    mac->md_res = 0;
    mac->md_pvt = nullptr;
    if (!has_no_value(code)) {
        if (value.empty())
            invalid_selection();
        // Case-insensitive expressions need no tests of their own. Clearing bit 4 maps offset 12
        // to 8, the full match, and REG_ICASE carries the difference. Left uncleared, the low bits
        // would pick the wrong entry of select_kinds.
        if (code >= FTYP_SELECT_EQV_MATCH_FULL && code <= FTYP_SELECT_EQV_MATCH) {
            flags = RE_NOCASE;
            code &= ~0x0004;
        }
        char *stored = store_value(tpl, mac, value, code);
        mac->md_res = static_cast<uintptr_t>(flags);
        if (is_match_code(code))
            compile_selection(mac, stored, flags);
    }
    mac->md_code = static_cast<mac_func_t>(code);
    // The previous selection, or CASE for the first, now points here, which also marks where its
    // body stops.
    current_case.last_select->md_sib_idx = index_of(tpl, mac);
    current_case.last_select = mac;
    return mac + 1;
}

void mUnload_Select(macro_t *mac)
{
    // Other codes own no expression. Resetting the pointer afterwards keeps a repeated unload from
    // deleting twice.
    if (is_match_code(mac->md_code))
        delete static_cast<posix_regex *>(mac->md_pvt);
    mac->md_pvt = nullptr;
}

// ------------------------------------------------------------- running

macro_t *mFunc_Case(templ_t *tpl, macro_t *mac)
{
    macro_t *end = tpl->td_macros + mac->md_end_idx;
    current_tpl = tpl;
    cur_macro = mac;
    int allocated = 0;
    const char *sample = eval_mac_expr(&allocated);
    // Frees the sample on every way out, exceptions included, but only when the evaluation says it
    // was allocated.
    std::unique_ptr<char, decltype(&std::free)> owned(allocated ? const_cast<char *>(sample) : nullptr,
                                                      &std::free);
    // Follows the sibling links, so the macros inside selection bodies are skipped. The last link
    // leads to `end` and stops the loop.
    for (macro_t *sel = tpl->td_macros + mac->md_sib_idx; sel < end;
         sel = tpl->td_macros + sel->md_sib_idx) {
        // Names the selection as the current macro while its test runs.
        cur_macro = sel;
        const select_kind_t &kind = kind_of(sel->md_code);
        const char *value = tpl_text(tpl, sel);
        if (kind.test(sample, value, static_cast<const posix_regex *>(sel->md_pvt)) != 0) {
            if (tracing(TRACE_EVERYTHING))
                std::fprintf(trace_fp, "CASE no match: `%s' %s vs. `%s'\n", sample, kind.trace_name, value);
            continue;
        }
        if (tracing(TRACE_BLOCK_MACROS)) {
            std::fprintf(trace_fp, "CASE string `%s' %s matched `%s'\n", sample, kind.trace_name, value);
            trace_from(tpl, sel);
        }
        // The sample has served its last use, the trace above; releasing it now avoids holding it
        // while the body runs, which may nest further blocks.
        owned.reset();
        // The body runs from the slot after the selection up to its sibling. Returning `end` then
        // passes over the remaining selections: the first match wins and there is no fall-through.
        gen_block(tpl, sel + 1, tpl->td_macros + sel->md_sib_idx);
        return end;
    }
    // A sample that no selection accepts is not an error; the CASE just produces nothing.
    if (tracing(TRACE_BLOCK_MACROS)) {
        std::fprintf(trace_fp, "CASE string `%s' did not match\n", sample);
        trace_from(tpl, mac);
    }
    return end;
}

// ---------------------------------------------------------------- Scheme

SCM tb_scm_string_equals_p(SCM t, SCM p) { return string_test(t, p, Select_Compare_Full); }
SCM tb_scm_string_ends_with_p(SCM t, SCM p) { return string_test(t, p, Select_Compare_End); }
SCM tb_scm_string_starts_with_p(SCM t, SCM p) { return string_test(t, p, Select_Compare_Start); }
SCM tb_scm_string_contains_p(SCM t, SCM p) { return string_test(t, p, Select_Compare); }
SCM tb_scm_string_ends_eqv_p(SCM t, SCM p) { return string_test(t, p, Select_Equivalent_End); }
SCM tb_scm_string_starts_eqv_p(SCM t, SCM p) { return string_test(t, p, Select_Equivalent_Start); }

SCM tb_scm_string_contains_eqv_p(SCM t, SCM p)
{
    char *sample = tb_scm2zchars(t, "sample");
    char *search = tb_scm2zchars(p, "search");
    // Does for the Scheme caller what store_value does for a template: Select_Equivalent expects
    // its value in upper case already.
    up_case(search);
    return scm_from_bool(Select_Equivalent(sample, search, nullptr) == 0);
}

// Values of different kinds differ; numbers compare by value, strings by
// equivalence, anything else by identity.
SCM tb_scm_string_eqv_p(SCM t, SCM p)
{
    tb_scm_type_t kind = tb_scm_type_e(t);
    // Checked first, so the number 1 and the string "1" differ and no conversion is attempted.
    if (kind != tb_scm_type_e(p))
        return SCM_BOOL_F;
    switch (kind) {
    case GH_TYPE_NUMBER:
        return scm_num_eq_p(t, p);
    case GH_TYPE_STRING:
        return string_test(t, p, Select_Equivalent_Full);
    default:
        return scm_from_bool(scm_is_eq(t, p));
    }
}

// The plain and "eqv" operators share their tests and differ in the flags alone, REG_ICASE being
// added for the latter.
SCM tb_scm_string_match_p(SCM t, SCM p) { return regex_test(t, p, Select_Match_Full, RE_CASE); }
SCM tb_scm_string_eqv_match_p(SCM t, SCM p) { return regex_test(t, p, Select_Match_Full, RE_NOCASE); }
SCM tb_scm_string_end_match_p(SCM t, SCM p) { return regex_test(t, p, Select_Match_End, RE_CASE); }
SCM tb_scm_string_end_eqv_match_p(SCM t, SCM p) { return regex_test(t, p, Select_Match_End, RE_NOCASE); }
SCM tb_scm_string_start_match_p(SCM t, SCM p) { return regex_test(t, p, Select_Match_Start, RE_CASE); }
SCM tb_scm_string_start_eqv_match_p(SCM t, SCM p) { return regex_test(t, p, Select_Match_Start, RE_NOCASE); }
SCM tb_scm_string_has_match_p(SCM t, SCM p) { return regex_test(t, p, Select_Match, RE_CASE); }
SCM tb_scm_string_has_eqv_match_p(SCM t, SCM p) { return regex_test(t, p, Select_Match, RE_NOCASE); }
