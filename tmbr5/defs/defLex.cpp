// The definitions lexer. It works in place on the scan contexts' text: a
// token ends where the next token's handling writes a NUL (white space or
// punctuation), quoted strings are cooked where they stand, and computed
// values replace their source text or come from their producers' heap.
#include "defs/defLex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "carvex.h"
#include "defs/defDirect.h"
#include "defs/defScheme.h"
#include "defs/defTree.h"
#include "guile/expGuile.h"
#include "guile/scmDisplay.h"
#include "output/sourceFile.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "tb-char-map.h"

te_dp_event token_code = DP_EV_INVALID;
char *token_str = nullptr;

const char tembrel_keyword[] = "TEMBREL";
const char definitions_keyword[] = "DEFINITIONS";

namespace {

const char *const kword_table[] = {tembrel_keyword, definitions_keyword};
const te_dp_event kword_tkns[] = {DP_EV_TEMBREL, DP_EV_DEFINITIONS};
static_assert(std::size(kword_table) == std::size(kword_tkns));

// Where the scan position rests once the end of the main input was seen.
char end_of_input[] = "";

// Results of the option library's kind for the lexing routines.
constexpr int LEX_OK = 0;
constexpr int LEX_NOT_THIS_FORM = -1;

constexpr size_t HERE_MARK_MAX = 63;

bool in_class(char c, tb_char_class_t cls)
{
    return tb_char_in_class(c, cls);
}

[[noreturn]] void lex_error(const char *what, int line)
{
    tb_abend_at(aprf_str("%s Error:  %s in %s on line %d\n", tb_prog_name(), what,
                         cctx->scx_fname, line));
}

// Reported at the line where the quote opened.
[[noreturn]] void unterminated_quote(int line)
{
    lex_error("unterminated quote in definition", line);
}

// The end of each context's text (the position of its final NUL), found
// once per context: rescanning for it at every Scheme expression would
// make many expressions quadratic.
std::unordered_map<const scan_ctx_t *, char *> text_ends;

char *text_end(const scan_ctx_t *ctx)
{
    auto found = text_ends.find(ctx);
    if (found != text_ends.end())
        return found->second;
    char *end = ctx->scx_scan + std::strlen(ctx->scx_scan);
    text_ends.emplace(ctx, end);
    return end;
}

void count_lines(const char *from, const char *to)
{
    for (const char *p = static_cast<const char *>(std::memchr(from, '\n', to - from)); p != nullptr;
         p = static_cast<const char *>(std::memchr(p + 1, '\n', to - p - 1)))
        cctx->scx_line++;
}

// Ends the preceding token with a NUL over the first white-space character,
// then skips blanks and newlines, counting lines. Other white space stops
// the skip; the main loop passes over it again.
void trim_whitespace()
{
    char *p = cctx->scx_scan;
    if (*p == '\n')
        cctx->scx_line++;
    *p++ = '\0';
    for (;; p++) {
        if (*p == '\n')
            cctx->scx_line++;
        else if (*p != ' ' && *p != '\t')
            break;
    }
    cctx->scx_scan = p;
}

// The position after the comment that starts at `p` ("/*" to "*/", or "//"
// to the end of the line), or null when none starts there or it never ends.
char *comment_end(char *p)
{
    if (p[0] != '/')
        return nullptr;
    if (p[1] == '*') {
        char *close = std::strstr(p + 2, "*/");
        return close != nullptr ? close + 2 : nullptr;
    }
    if (p[1] == '/') {
        char *nl = std::strchr(p + 2, '\n');
        return nl != nullptr ? nl + 1 : nullptr;
    }
    return nullptr;
}

// A comment. The "/" becomes a NUL, so a number or name right before the
// comment ends there.
int lex_comment()
{
    char *p = cctx->scx_scan;
    char *resume = comment_end(p);
    if (resume == nullptr)
        return LEX_NOT_THIS_FORM;
    count_lines(p, resume);
    *p = '\0';
    cctx->scx_scan = resume;
    return LEX_OK;
}

char *skip_white(char *p)
{
    char *end = spn_tb_char_map_chars(p, TB_CLS_WHITESPACE);
    count_lines(p, end);
    return end;
}

// White space and comments, lines counted.
char *skip_white_and_comments(char *p)
{
    for (p = skip_white(p);;) {
        char *after = comment_end(p);
        if (after == nullptr)
            return p;
        count_lines(p, after);
        p = skip_white(after);
    }
}

bool starts_piece(char c)
{
    return c == '"' || c == '\'';
}

// One quoted piece at `quote`, its value written from `dst` on; returns the
// position after it. An unclosed piece is reported at the line it opened.
char *cook_piece(char *quote, char *dst, char **value_end)
{
    int line = cctx->scx_line;
    char *after = cx_string_cook_into(quote, dst, value_end, &cctx->scx_line);
    if (after == nullptr)
        unterminated_quote(line);
    return after;
}

// Quoted pieces with only white space and comments between them are one
// value, as in C; each piece is cooked by its own quote's rules and
// appended in place. Here-strings and computed values stand alone.
void lex_quoted()
{
    char *value = cctx->scx_scan;
    char *end = nullptr;
    char *next = skip_white_and_comments(cook_piece(value, value, &end));
    while (starts_piece(*next))
        next = skip_white_and_comments(cook_piece(next, end, &end));
    token_str = value;
    cctx->scx_scan = next;
}

// "$(<" or "$(?", a file name and ")": the file's contents. A "$(?" whose
// file cannot be read removes the entry being defined.
int lex_dollar(te_dp_event *evt)
{
    char *p = cctx->scx_scan;
    if (p[1] != '(' || (p[2] != '<' && p[2] != '?'))
        return LEX_NOT_THIS_FORM;
    bool optional = p[2] == '?';

    int line = cctx->scx_line;
    char *name = skip_white(p + 3);
    char *name_end = name;
    while (*name_end != '\0' && *name_end != ')' && !in_class(*name_end, TB_CLS_WHITESPACE))
        name_end++;
    char *close = skip_white(name_end);
    if (*close != ')' || name_end == name) {
        cctx->scx_line = line;
        return LEX_NOT_THIS_FORM;
    }

    char saved = *name_end;
    *name_end = '\0';
    char *text = load_file(name);
    if (text == nullptr && !optional)
        lex_error(aprf_str("cannot read file `%s'", name).c_str(), line);
    *name_end = saved;

    *p = '\0';
    cctx->scx_scan = close + 1;
    if (text == nullptr) {
        *evt = DP_EV_DELETE_ENT;
        return LEX_OK;
    }
    token_str = keep_def_value(text);
    *evt = DP_EV_STRING;
    return LEX_OK;
}

// The body lines of a here-string up to its closing line, written over the
// buffer from the mark on. `body` is the start of the first body line.
void build_here_str(char *mark, size_t mark_len, bool strip_tabs, char *body, int first_line)
{
    std::string closing(mark, mark_len);
    char *out = mark;
    char *in = body;
    for (;;) {
        if (strip_tabs)
            while (*in == '\t')
                in++;
        if (in[0] == '\\' && (in[1] == '\t' || in[1] == ' '))
            in++;
        if (std::strncmp(in, closing.c_str(), mark_len) == 0 && !in_class(in[mark_len], TB_CLS_IDENT))
            break;
        char *nl = std::strchr(in, '\n');
        if (nl == nullptr)
            lex_error("Unterminated HereString", first_line);
        size_t len = nl + 1 - in;
        std::memmove(out, in, len);
        out += len;
        in = nl + 1;
        cctx->scx_line++;
    }
    if (out > mark)
        out--;  // the last line's newline
    if (out > mark && out[-1] == '\r')
        out--;  // and the carriage return before it, in a CRLF file
    *out = '\0';
    cctx->scx_scan = in + mark_len;
}

// "<<" or "<<-" (tabs stripped), a mark, and the lines up to a line that
// starts with the mark.
int lex_here_string()
{
    char *p = cctx->scx_scan;
    if (p[1] != '<')
        return LEX_NOT_THIS_FORM;
    p += 2;
    bool strip_tabs = *p == '-';
    if (strip_tabs)
        p++;
    p = spn_tb_char_map_chars(p, TB_CLS_WHITESPACE_NO_NEWLINE);
    if (!in_class(*p, TB_CLS_IDENT))
        lex_error("HereString missing the mark", cctx->scx_line);
    char *mark_end = spn_tb_char_map_chars(p, TB_CLS_IDENT);
    size_t mark_len = mark_end - p;
    if (mark_len > HERE_MARK_MAX)
        lex_error("HereString mark 64 or more chars", cctx->scx_line);
    char *nl = std::strchr(mark_end, '\n');
    if (nl == nullptr)
        lex_error("Unterminated HereString", cctx->scx_line);
    int first_line = cctx->scx_line++;
    build_here_str(p, mark_len, strip_tabs, nl + 1, first_line);
    token_str = p;
    return LEX_OK;
}

// A backquoted command run in the shell server; its output is the value.
// A command the server does not accept yields no token.
bool lex_backquote()
{
    char *start = cctx->scx_scan;
    int line = cctx->scx_line;
    char *after = cx_string_cook(start, &line);
    if (after == nullptr)
        unterminated_quote(cctx->scx_line);
    cctx->scx_scan = after;
    char *output = shell_cmd(start);
    cctx->scx_line = line;
    *start = '\0';
    if (output == nullptr)
        return false;
    token_str = keep_def_value(output);
    return true;
}

// The end of the parenthesised expression at `start`, or null when it does
// not close before the end of the text.
char *scheme_end(char *start)
{
    char *text_stop = text_end(cctx) + 1;
    char *end = const_cast<char *>(skip_scheme(start, text_stop));
    return end == text_stop ? nullptr : end;
}

// A parenthesised Scheme expression; the display text of its result is the
// value, written over the expression when it fits.
void load_scheme()
{
    char *start = cctx->scx_scan;
    char *end = scheme_end(start);
    if (end == nullptr)
        lex_error("end of Guile/scheme expression not found", cctx->scx_line);

    char saved = *end;
    *end = '\0';
    int line = cctx->scx_line;
    int next_line = line + count_nl(start);
    SCM res = eval_in_defs(start, line);
    *end = saved;
    cctx->scx_scan = end;
    cctx->scx_line = next_line;

    const char *text = scm2display(res);
    size_t len = std::strlen(text);
    if (len < static_cast<size_t>(end - start)) {
        std::memcpy(start, text, len + 1);
        token_str = start;
    } else {
        token_str = keep_def_value(cx_strdup(text));
    }
}

// A backslash, an apostrophe and an association list: Scheme turns the list
// into definitions text, which is read next, before the rest of this text.
void alist_to_tembrel_def()
{
    char *backslash = cctx->scx_scan;
    char *quote = backslash + 1;
    char *end = scheme_end(quote);
    if (end == nullptr)
        lex_error("end of Guile/scheme expression not found", cctx->scx_line);

    std::string expr = "(alist->tembrel-def " + std::string(quote, end) + ")";
    SCM res = eval_in_defs(expr.c_str(), cctx->scx_line);
    if (!scm_is_string(res))
        tb_abend_at("Scheme definition expression does not yield string:\n");
    std::string text = tb_scm_to_text(res);

    *backslash = '\0';
    count_lines(quote, end);
    cctx->scx_scan = end;
    push_scan_ctx(new_scan_ctx("Scheme Computed Definitions", text.data(), text.size(), 0));
}

// A backslash before anything but an apostrophe and a parenthesis: the
// value is the text after it up to the first ";" that is followed by white
// space (or the end of the text). The ";" moves one position on so that it
// still ends the statement.
void lex_escaped_char()
{
    char *value = cctx->scx_scan + 1;
    char *semi = value;
    while ((semi = std::strchr(semi, ';')) != nullptr && !in_class(semi[1], TB_CLS_WHITESPACE))
        semi++;
    char *resume;
    if (semi == nullptr) {
        resume = value + std::strlen(value);
        count_lines(value, resume);
    } else {
        count_lines(value, semi + 2);
        semi[0] = '\0';
        semi[1] = ';';
        resume = semi + 1;
    }
    token_str = value;
    cctx->scx_scan = resume;
}

// The keyword a name spells, under the option library's equivalence.
te_dp_event keyword_or_name(char *name, char *end)
{
    size_t len = end - name;
    char saved = *end;
    *end = '\0';
    te_dp_event evt = DP_EV_VAR_NAME;
    for (size_t i = 0; i < std::size(kword_table); i++) {
        if (std::strlen(kword_table[i]) == len && option_streqvcmp(name, kword_table[i]) == 0) {
            evt = kword_tkns[i];
            break;
        }
    }
    *end = saved;
    return evt;
}

// A number, a name or an other name. The token is not terminated here: the
// next token's handling writes its NUL.
te_dp_event gather_name()
{
    char *p = cctx->scx_scan;
    token_str = p;
    if (in_class(*p, TB_CLS_DECIMAL_DIGIT) || (*p == '-' && in_class(p[1], TB_CLS_DECIMAL_DIGIT))) {
        cctx->scx_scan = spn_tb_char_map_chars(p + 1, TB_CLS_DECIMAL_DIGIT);
        return DP_EV_NUMBER;
    }
    if (!in_class(*p, TB_CLS_PLAIN_VALUE))
        tb_abend_at(aprf_str("%s Error: Invalid input char '%c' in %s on line %d\n",
                             tb_prog_name(), *p, cctx->scx_fname, cctx->scx_line));

    char *end = spn_tb_char_map_chars(p, TB_CLS_DEF_NAME);
    if (in_class(*end, TB_CLS_PLAIN_VALUE)) {
        cctx->scx_scan = spn_tb_char_map_chars(end, TB_CLS_PLAIN_VALUE);
        return DP_EV_OTHER_NAME;
    }
    cctx->scx_scan = end;
    return keyword_or_name(p, end);
}

te_dp_event punctuation(te_dp_event evt)
{
    *cctx->scx_scan++ = '\0';
    return evt;
}

// The end of the current context's text: resume the enclosing context, or
// report the end of the main input once.
bool end_of_context(te_dp_event *evt)
{
    if (cctx->scx_next != nullptr) {
        pop_context();
        return false;
    }
    if (cctx->scx_scan != end_of_input) {
        cctx->scx_scan = end_of_input;
        *evt = DP_EV_END;
    } else {
        *evt = DP_EV_INVALID;
    }
    return true;
}

// One pass of the main loop: true with *evt set when a token was found.
bool next_token(te_dp_event *evt)
{
    char *p = cctx->scx_scan;
    switch (*p) {
    case '\0':
        return end_of_context(evt);
    case '"':
    case '\'':
        lex_quoted();
        *evt = DP_EV_STRING;
        return true;
    case '#': {
        *p = '\0';
        char *resume = processDirective(p + 1);
        cctx->scx_scan = resume;
        return false;
    }
    case '$':
        if (lex_dollar(evt) == LEX_OK)
            return true;
        break;
    case '(':
        load_scheme();
        *evt = DP_EV_STRING;
        return true;
    case ',': *evt = punctuation(DP_EV_LIT_COMMA); return true;
    case ';': *evt = punctuation(DP_EV_LIT_SEMI); return true;
    case '=': *evt = punctuation(DP_EV_LIT_EQ); return true;
    case '[': *evt = punctuation(DP_EV_LIT_OPEN_BKT); return true;
    case ']': *evt = punctuation(DP_EV_LIT_CLOSE_BKT); return true;
    case '{': *evt = punctuation(DP_EV_LIT_O_BRACE); return true;
    case '}': *evt = punctuation(DP_EV_LIT_C_BRACE); return true;
    case '/':
        if (lex_comment() == LEX_OK)
            return false;
        break;
    case '<':
        if (lex_here_string() == LEX_OK) {
            *evt = DP_EV_HERE_STRING;
            return true;
        }
        break;
    case '\\':
        if (p[1] == '\'' && p[2] == '(') {
            alist_to_tembrel_def();
            return false;
        }
        lex_escaped_char();
        *evt = DP_EV_STRING;
        return true;
    case '`':
        if (!lex_backquote())
            return false;
        *evt = DP_EV_STRING;
        return true;
    default:
        break;
    }
    *evt = gather_name();
    return true;
}

}  // namespace

te_dp_event yylex()
{
    token_code = DP_EV_INVALID;
    te_dp_event evt = DP_EV_INVALID;
    for (;;) {
        while (in_class(*cctx->scx_scan, TB_CLS_WHITESPACE))
            trim_whitespace();
        if (next_token(&evt))
            break;
    }
    token_code = evt;
    return evt;
}

// At most the first 64 characters of a text, for the syntax-error report.
static std::string error_cut(const char *text)
{
    constexpr size_t cut = 64;
    return text != nullptr ? std::string(text, strnlen(text, cut)) : std::string();
}

// A name or number is not terminated until the next token is scanned; the
// error comes first, so it is shown up to the scan position where it ends.
static std::string plain_token_text()
{
    const char *scan = cctx->scx_scan;
    auto at = reinterpret_cast<uintptr_t>(token_str);
    auto end = reinterpret_cast<uintptr_t>(scan);
    if (token_str == nullptr || at > end || strnlen(token_str, end - at) != end - at)
        return error_cut(token_str);
    return error_cut(std::string(token_str, end - at).c_str());
}

[[noreturn]] void yyerror(const char *msg)
{
    std::string token;
    switch (token_code) {
    case DP_EV_VAR_NAME:
    case DP_EV_OTHER_NAME:
    case DP_EV_NUMBER:
        token = aprf_str("%s:  ''%s''\n", dp_event_name(token_code), plain_token_text().c_str());
        break;
    case DP_EV_STRING:
        token = aprf_str("%s:  ''%s''\n", dp_event_name(token_code), error_cut(token_str).c_str());
        break;
    default:
        token = aprf_str("'%s'\n", dp_event_name(token_code));
        break;
    }
    tb_abend_at(aprf_str("%s:  in %s on line %d\n\ttoken in error:  %s\n\t[[...<error-text>]] %s\n\n"
                         "Likely causes:  a mismatched quote, a value that needs quoting,\n"
                         "\t\tor a missing semi-colon\n",
                         msg, cctx->scx_fname, cctx->scx_line, token.c_str(),
                         error_cut(cctx->scx_scan).c_str()));
}

void reset_def_lexer()
{
    token_code = DP_EV_INVALID;
    token_str = nullptr;
    text_ends.clear();
}
