// String functions of the template language.
//
// Copying functions work on std::string and hand back a new Scheme string.
// In-place functions ("!") walk the Scheme string itself and write only the
// characters that change, with nothing that has a destructor alive, so that
// an error the interpreter raises (a read-only string) leaves cleanly.
// Characters above 255 (possible only in strings built by Scheme code) are
// never changed in place.
#include "library/expString.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <optional>

#include "carvex.h"
#include "defs/defFind.h"
#include "engine/tpProcess.h"
#include "guile/scmProc.h"
#include "run/tembrel.h"
#include "tb-char-map.h"

std::string tb_scm_text(SCM s, const char *role)
{
    if (!scm_is_string(s))
        tb_scm2zchars(s, role);  // reports the role and ends the run
    return tb_scm_to_text(s);
}

namespace {

bool in_class(scm_t_wchar c, int cls) { return c >= 0 && c < 128 && tb_char_in_class(static_cast<int>(c), cls); }

scm_t_wchar ascii_upper(scm_t_wchar c) { return in_class(c, TB_CLS_LOWER_CASE) ? c - 'a' + 'A' : c; }
scm_t_wchar ascii_lower(scm_t_wchar c) { return in_class(c, TB_CLS_UPPER_CASE) ? c - 'A' + 'a' : c; }

// Replace each character c of `str` by change(c), in place; returns `str`.
template <typename F>
SCM change_chars_x(SCM str, F change)
{
    const size_t len = scm_c_string_length(str);
    for (size_t i = 0; i < len; ++i) {
        const scm_t_wchar c = SCM_CHAR(scm_c_string_ref(str, i));
        const scm_t_wchar to = change(c);
        if (to != c)
            scm_c_string_set_x(str, i, SCM_MAKE_CHAR(to));
    }
    return str;
}

// A new string of change(c) for each character c of `str`; byte by byte
// when every character is one.
template <typename F>
SCM changed_copy(SCM str, F change)
{
    std::string_view narrow;
    if (!tb_scm_narrow_chars(str, &narrow))
        return change_chars_x(scm_string_copy(str), change);
    std::string text(narrow);
    for (char &c : text)
        c = char(change(scm_t_wchar(static_cast<unsigned char>(c))));
    return tb_scm_from_text(text);
}

SCM upcase_x(SCM str) { return change_chars_x(str, ascii_upper); }
SCM downcase_x(SCM str) { return change_chars_x(str, ascii_lower); }

// A letter or digit after a character that is neither starts a word.
auto capitalizer()
{
    return [word_start = true](scm_t_wchar c) mutable {
        if (!in_class(c, TB_CLS_LETTER_DIGIT)) {
            word_start = true;
            return c;
        }
        const bool first = word_start;
        word_start = false;
        return first ? ascii_upper(c) : ascii_lower(c);
    };
}

SCM capitalize_x(SCM str) { return change_chars_x(str, capitalizer()); }

// ---------------------------------------------------------------- quoting

SCM quoted_literal(SCM str, const char *role, const char *nl_text)
{
    return tb_scm_from_text(tb_c_literal(tb_scm_text(str, role), nl_text));
}

SCM shell_stringify(SCM obj, char quote)
{
    return tb_scm_from_text(stringify_for_sh(tb_scm_text(obj, "TB Object"), quote));
}

// ------------------------------------------------------------ substitution

// Every non-overlapping occurrence of `match`, left to right, replaced.
void do_substitution(std::string &text, std::string_view match, std::string_view repl)
{
    if (match.empty())
        return;
    size_t at = text.find(match);
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (; at != std::string::npos; at = text.find(match, from)) {
        out.append(text, from, at - from);
        out.append(repl);
        from = at + match.size();
    }
    out.append(text, from);
    text.swap(out);
}

void substitute_once(std::string &text, SCM match, SCM repl)
{
    const std::string m = tb_scm_text(match, "match text");
    do_substitution(text, m, tb_scm_text(repl, "repl text"));
}

// Walk the two lists in step; the walk ends at an element that is neither
// a string nor a list, or where either list ends.
void do_multi_subs(std::string &text, SCM match, SCM repl)
{
    for (; scm_is_pair(match) && scm_is_pair(repl); match = SCM_CDR(match), repl = SCM_CDR(repl)) {
        SCM m = SCM_CAR(match);
        if (scm_is_string(m))
            substitute_once(text, m, SCM_CAR(repl));
        else if (scm_is_pair(m))
            do_multi_subs(text, m, SCM_CAR(repl));
        else
            return;
    }
}

// ------------------------------------------------------------ translation

using byte_map_t = std::array<unsigned char, 256>;

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// The byte map of a translation from `from` to `to`, where "x-y" in both
// stands for a range. An empty target maps nothing.
byte_map_t tr_map(const std::string &from, const std::string &to)
{
    byte_map_t map;
    std::iota(map.begin(), map.end(), 0);
    if (to.empty())
        return map;
    for (size_t i = 0; i < from.size() && i < map.size() && from[i] != '\0'; ++i) {
        // An exhausted target repeats its last character.
        const size_t partner = std::min(i, to.size() - 1);
        const bool range = i > 0 && from[i] == '-' && to[partner] == '-' && partner + 1 < to.size();
        if (!range) {
            map[byte(from[i])] = byte(to[partner]);
            continue;
        }
        unsigned target = byte(to[partner - 1]);
        const unsigned last_target = byte(to[partner + 1]);
        // from[i + 1] is the terminating NUL when the range is open-ended.
        for (unsigned c = byte(from[i - 1]); c < byte(from[i + 1]); ++c) {
            map[c] = static_cast<unsigned char>(target);
            if (target < last_target)
                ++target;
        }
    }
    return map;
}

byte_map_t tr_map_of(SCM from, SCM to) { return tr_map(tb_scm_text(from, "str"), tb_scm_text(to, "str")); }

SCM translate_x(SCM str, const byte_map_t &map)
{
    return change_chars_x(str, [&map](scm_t_wchar c) { return c >= 0 && c < 256 ? map[c] : c; });
}

// ---------------------------------------------------------------- reshaping

std::string camelcase(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool in_word = false;
    for (char ch : text) {
        const scm_t_wchar c = byte(ch);
        if (in_class(c, TB_CLS_LOWER_CASE)) {
            out += static_cast<char>(in_word ? c : ascii_upper(c));
            in_word = true;
        } else if (in_class(c, TB_CLS_UPPER_CASE)) {
            out += static_cast<char>(in_word ? ascii_lower(c) : c);
            in_word = true;
        } else {
            if (in_class(c, TB_CLS_DECIMAL_DIGIT))
                out += ch;
            in_word = false;
        }
    }
    return out;
}

void drop_trailing_blanks(std::string &text)
{
    while (!text.empty() && in_class(byte(text.back()), TB_CLS_BLANK))
        text.pop_back();
}

std::string prefix_lines(std::string_view pfx, std::string_view txt)
{
    std::string out(pfx);
    out.reserve(txt.size() + 2 * pfx.size());
    for (char c : txt) {
        if (c != '\n') {
            out += c;
            continue;
        }
        drop_trailing_blanks(out);
        out += '\n';
        out.append(pfx);
    }
    drop_trailing_blanks(out);
    return out;
}

// -------------------------------------------------------------- lists

bool proper_list(SCM x) { return scm_ilength(x) >= 0; }

// Append the texts of `list` separated by `sep`; a nested list stands for
// its own join. False when an element is neither a string nor a list.
bool join_into(std::string &out, std::string_view sep, SCM list)
{
    if (!proper_list(list))
        return false;
    for (SCM at = list; scm_is_pair(at); at = SCM_CDR(at)) {
        if (!scm_is_eq(at, list))
            out.append(sep);
        SCM e = SCM_CAR(at);
        if (scm_is_string(e))
            out += tb_scm_to_text(e);
        else if (!(scm_is_pair(e) || scm_is_null(e)) || !join_into(out, sep, e))
            return false;
    }
    return true;
}

bool contains_string(SCM list, const std::string &text)
{
    if (!proper_list(list))
        return false;
    for (; scm_is_pair(list); list = SCM_CDR(list)) {
        SCM e = SCM_CAR(list);
        if (scm_is_string(e) ? tb_scm_to_text(e) == text : contains_string(e, text))
            return true;
    }
    return false;
}

// The entries a definition name selects (null-terminated), or null.
def_ent_t **entries_named(SCM obj, const char *role) { return find_def_ent_list(tb_scm_text(obj, role).c_str()); }

// ---------------------------------------------------------- numeric folds

enum class fold_t { MAX, MIN, SUM };

[[noreturn]] void out_of_int32_range(SCM value)
{
    throw tb_scm_misc_error{aprf_str("Value out of range %d to %d: %s", INT32_MIN, INT32_MAX,
                                     tb_scm_to_text(scm_object_to_string(value, SCM_UNDEFINED)).c_str())};
}

int32_t number_in_string(SCM str)
{
    const std::string text = tb_scm_text(str, "number-in-string");
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 0);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        out_of_int32_range(str);
    return static_cast<int32_t>(value);
}

// What one element contributes; nothing for an element of no usable kind.
std::optional<int32_t> fold_value(SCM x, int pos, bool booleans_count)
{
    if (scm_is_bool(x)) {
        if (!booleans_count)
            return std::nullopt;
        return scm_is_true(x) ? 1 : 0;
    }
    if (SCM_CHARP(x))
        return static_cast<int32_t>(SCM_CHAR(x));
    if (scm_is_number(x)) {
        if (!scm_is_exact_integer(x))
            tb_arg_wrong_type(x, pos, "exact integer");
        if (!scm_is_signed_integer(x, INT32_MIN, INT32_MAX))
            out_of_int32_range(x);
        return scm_to_int32(x);
    }
    if (scm_is_string(x))
        return number_in_string(x);
    return std::nullopt;
}

SCM fold(SCM list, fold_t kind)
{
    if (kind != fold_t::SUM && scm_is_null(list))
        return SCM_UNDEFINED;
    int64_t result = kind == fold_t::MAX ? INT32_MIN : kind == fold_t::MIN ? INT32_MAX : 0;
    int pos = 1;
    for (; scm_is_pair(list); list = SCM_CDR(list), ++pos) {
        const std::optional<int32_t> v = fold_value(SCM_CAR(list), pos, kind != fold_t::SUM);
        if (!v) {
            if (kind == fold_t::SUM)
                return SCM_UNDEFINED;
            continue;
        }
        switch (kind) {
        case fold_t::MAX: result = std::max<int64_t>(result, *v); break;
        case fold_t::MIN: result = std::min<int64_t>(result, *v); break;
        case fold_t::SUM: result += *v; break;
        }
    }
    return scm_from_int64(result);
}

}  // namespace

// ------------------------------------------------------------ C helpers

std::string tb_c_literal(std::string_view text, const char *nl_text)
{
    // The option library quotes NUL-terminated text: quote the pieces
    // between NULs and splice them with \000 (three digits, so a digit
    // after it is not taken into the escape).
    std::string out;
    for (size_t start = 0;;) {
        const size_t nul = text.find('\0', start);
        const std::string piece(text.substr(start, nul - start));
        std::unique_ptr<char, decltype(&std::free)> quoted(optionQuoteString(piece.c_str(), nl_text), &std::free);
        if (out.empty()) {
            out = quoted.get();
        } else {
            out.pop_back();
            out += "\\000";
            out += quoted.get() + 1;
        }
        if (nul == std::string_view::npos)
            return out;
        start = nul + 1;
    }
}

std::string stringify_for_sh(std::string_view text, char quote)
{
    const char other = quote == '"' ? '`' : '"';
    std::string out(1, quote);
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += c;
            const bool escapes_next = i + 1 < text.size() && (text[i + 1] == '$' || text[i + 1] == other);
            if (!escapes_next)
                out += c;
        } else {
            if (c == quote)
                out += '\\';
            out += c;
        }
    }
    out += quote;
    return out;
}

std::string raw_shell_str(std::string_view text)
{
    std::string out;
    size_t i = 0;
    auto quotes_outside = [&] {
        for (; i < text.size() && text[i] == '\''; ++i)
            out += "\\'";
    };
    quotes_outside();
    if (i > 0 && i == text.size())
        return out;
    out += '\'';
    while (i < text.size()) {
        if (text[i] != '\'') {
            out += text[i++];
            continue;
        }
        out += '\'';
        quotes_outside();
        if (i == text.size())
            return out;
        out += '\'';
    }
    out += '\'';
    return out;
}

// ------------------------------------------------------ Scheme procedures

SCM tb_scm_c_string(SCM str) { return quoted_literal(str, "cstr", "\\n\"\n       \""); }

SCM tb_scm_kr_string(SCM str) { return quoted_literal(str, "krstr", "\\n\\\n"); }

SCM tb_scm_shell_str(SCM obj) { return shell_stringify(obj, '"'); }

SCM tb_scm_sub_shell_str(SCM obj) { return shell_stringify(obj, '`'); }

SCM tb_scm_raw_shell_str(SCM obj) { return tb_scm_from_text(raw_shell_str(tb_scm_text(obj, "TB Object"))); }

SCM tb_scm_string_substitute(SCM str, SCM match, SCM repl)
{
    if (!scm_is_string(str))
        return SCM_UNDEFINED;
    std::string text = tb_scm_to_text(str);
    if (scm_is_string(match))
        substitute_once(text, match, repl);
    else
        do_multi_subs(text, match, repl);
    return tb_scm_from_text(text);
}

SCM tb_scm_string_tr_x(SCM str, SCM from, SCM to)
{
    if (!scm_is_string(str))
        tb_arg_wrong_type(str, 1, "string");
    const byte_map_t map = tr_map_of(from, to);
    return translate_x(str, map);
}

SCM tb_scm_string_tr(SCM str, SCM from, SCM to)
{
    if (!scm_is_string(str))
        tb_arg_wrong_type(str, 1, "string");
    const byte_map_t map = tr_map_of(from, to);
    return translate_x(scm_string_copy(str), map);
}

SCM tb_scm_string_to_c_name_x(SCM str)
{
    static const char subr[] = "tb_scm_string_to_c_name_x";
    if (!scm_is_string(str))
        scm_wrong_type_arg(subr, 1, str);
    const size_t len = scm_c_string_length(str);
    for (size_t i = 0; i < len; ++i) {
        const scm_t_wchar c = SCM_CHAR(scm_c_string_ref(str, i));
        if (!in_class(c, TB_CLS_PRINTABLE) && !in_class(c, TB_CLS_WHITESPACE))
            scm_misc_error(subr, "cannot map unprintable chars to C name chars", SCM_EOL);
    }
    return change_chars_x(str, [](scm_t_wchar c) {
        return in_class(c, TB_CLS_LETTER_DIGIT) || in_class(c, TB_CLS_WHITESPACE) ? c : '_';
    });
}

SCM tb_scm_string_to_camelcase(SCM str)
{
    if (!scm_is_string(str))
        return SCM_UNDEFINED;
    return tb_scm_from_text(camelcase(tb_scm_to_text(str)));
}

SCM tb_scm_string_capitalize_x(SCM str) { return scm_is_string(str) ? capitalize_x(str) : SCM_UNDEFINED; }

SCM tb_scm_string_capitalize(SCM str)
{
    return scm_is_string(str) ? changed_copy(str, capitalizer()) : SCM_UNDEFINED;
}

SCM tb_scm_string_upcase_x(SCM str) { return scm_is_string(str) ? upcase_x(str) : SCM_UNDEFINED; }

SCM tb_scm_string_upcase(SCM str) { return scm_is_string(str) ? changed_copy(str, ascii_upper) : SCM_UNDEFINED; }

SCM tb_scm_string_downcase_x(SCM str) { return scm_is_string(str) ? downcase_x(str) : SCM_UNDEFINED; }

SCM tb_scm_string_downcase(SCM str) { return scm_is_string(str) ? changed_copy(str, ascii_lower) : SCM_UNDEFINED; }

SCM tb_scm_prefix(SCM prefx, SCM txt)
{
    const std::string pfx = tb_scm_text(prefx, "pfx");
    return tb_scm_from_text(prefix_lines(pfx, tb_scm_text(txt, "txt")));
}

SCM tb_scm_join(SCM sep, SCM list)
{
    if (!scm_is_string(sep))
        return SCM_UNDEFINED;
    std::string out;
    if (!join_into(out, tb_scm_to_text(sep), list))
        return SCM_UNDEFINED;
    return tb_scm_from_text(out);
}

SCM tb_scm_in_p(SCM obj, SCM list)
{
    if (!scm_is_string(obj))
        return SCM_UNDEFINED;
    return scm_from_bool(contains_string(list, tb_scm_to_text(obj)));
}

SCM tb_scm_stack(SCM obj)
{
    def_ent_t **ents = entries_named(obj, "TB Object");
    if (ents == nullptr)
        return SCM_EOL;
    size_t ct = 0;
    for (; ents[ct] != nullptr; ++ct)
        if (ents[ct]->de_type != VALTYP_TEXT)
            return SCM_UNDEFINED;
    SCM values = SCM_EOL;
    while (ct > 0)
        values = scm_cons(tb_scm_from_text(ents[--ct]->de_val.dvu_text), values);
    return values;
}

SCM tb_scm_mk_gettextable(SCM txt)
{
    if (!scm_is_string(txt))
        return SCM_UNDEFINED;
    const std::string text = tb_scm_text(txt, "txt");
    // Written through the output layer, which reports a failed write.
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    if (fp == nullptr)
        tb_fserr("open", "a memory stream");
    optionPrintParagraphs(text.c_str(), false, fp);
    std::fclose(fp);
    std::unique_ptr<char, decltype(&std::free)> owned(buf, &std::free);
    out_write(buf, len);
    return SCM_UNDEFINED;
}

SCM tb_scm_time_string_to_number(SCM time_spec)
{
    if (!scm_is_string(time_spec))
        return SCM_UNDEFINED;
    return scm_from_long(static_cast<long>(option_parse_duration(tb_scm_to_text(time_spec).c_str())));
}

SCM tb_scm_max(SCM list) { return fold(list, fold_t::MAX); }

SCM tb_scm_min(SCM list) { return fold(list, fold_t::MIN); }

SCM tb_scm_sum(SCM list) { return fold(list, fold_t::SUM); }
