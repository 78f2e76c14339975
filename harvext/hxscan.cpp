// Comment scanning and block building: every "/*=" ... "=*/" comment of a
// source file becomes one block of definitions text, whose attributes are
// written by the emitter.
#include "hxscan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "hxemit.h"
#include "hxorder.h"
#include "hxrun.h"
#include "hxsettings.h"
#include "tb-char-map.h"

// Finds marked comments in a source text and builds one text block from each. set_define_re must
// have compiled define_re and attrib_re before processFile runs. For each file, processFile
// applies the option comments, then scan_definitions walks the markers, cuts out each comment and
// passes it with its line number to buildDefinition. That writes the header through buildPreamble,
// hands the attributes to emitDefinition and closes the block with values from hx_settings. The
// blocks collect in found_blocks across files.
std::vector<std::string> found_blocks;

regex_t define_re;
regex_t attrib_re;
// The name must follow the first star of a line, blanks aside, and the colon must follow the name
// at once. "\n * what: x" gives "what" as sub-expression 1, while "\n * see also: x" stays part of
// the attribute before it.
const char attribute_pattern[] = "\n[^*\n]*\\*[ \t]*([a-z][a-z0-9_-]*):";
const char default_pat[] = "/\\*=(\\*|([a-z][a-z0-9_]*(\\[[0-9]+\\]){0,1}|\\*)[ \t]+[a-z])";
const char pat_wrapper[] = "/\\*=(%s)";

namespace {

// Starts with the word "error" so that buildDefinition can put "#" in front and get a directive,
// while warn_no_data prints the same text as a message.
constexpr char no_data_fmt[] = "error no data for definition in file %s line %d\n";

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
    // The wrapper adds six characters and snprintf a NUL, so 16 spare bytes are enough and len is
    // the full length.
    size_t room = strlen(user) + 16;
    std::string pattern(room, '\0');
    int len = snprintf(pattern.data(), room, pat_wrapper, user);
    pattern.resize(size_t(len));
    return pattern;
}



int count_newlines(std::string_view text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

bool is_type_char(char ch)
{
    return tb_char_in_class(ch, TB_CLS_IDENT) || tb_char_in_class(ch, TB_CLS_NAME_SEPARATOR);
}

// Returns the first position from pos on that holds no member, or the text size. A result equal to
// pos means an empty run, which is how buildPreamble detects a missing type or name.
size_t span(std::string_view text, size_t pos, bool (*member)(char))
{
    while (pos < text.size() && member(text[pos]))
        ++pos;
    return pos;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }
bool is_star_or_blank(char ch) { return ch == '*' || is_blank(ch); }
bool is_name_char(char ch) { return tb_char_in_class(ch, TB_CLS_IDENT); }

bool is_letter(char ch) { return tb_char_in_class(ch, TB_CLS_LETTER); }

// Only a directive that the closing "#endif" matches can open a condition.
// tembrel ends a directive name at the first character that is not a letter
// and rejects a name followed by a digit ("if0").
bool is_condition_word(std::string_view text)
{
    size_t end = span(text, 0, is_letter);
    std::string_view word = text.substr(0, end);
    if (end < text.size() && tb_char_in_class(text[end], TB_CLS_LETTER_DIGIT))
        return false;
    return word == "if" || word == "ifdef" || word == "ifndef";
}

// The condition line without trailing blanks or backslashes: a backslash
// there would continue the directive over the block's first line.
std::string_view condition_text(std::string_view text)
{
    while (!text.empty() && (tb_char_in_class(text.back(), TB_CLS_WHITESPACE) || text.back() == '\\'))
        text.remove_suffix(1);
    return text;
}

std::string no_data_text(const char *fname, int line)
{
    std::string text(strlen(fname) + sizeof no_data_fmt + 16, '\0');
    text.resize(size_t(snprintf(text.data(), text.size(), no_data_fmt, fname, line)));
    return text;
}

void warn_no_data(const char *fname, int line)
{
    fputs(no_data_text(fname, line).c_str(), stderr);
}

void append_int_line(std::string &out, const std::string &attr, int value)
{
    out += "    ";
    out += attr;
    out += " = '";
    out += std::to_string(value);
    out += "';\n";
}

// Close an ordinary block: the common assignments, the source file and line
// attributes when asked for, the closing brace.
void finish_block(std::string &out, const char *fname, int line, bool has_condition)
{
    for (const std::string &assign : hx_settings.bs_common_assigns) {
        out += "    ";
        out += assign;
        out += ";\n";
    }
    // An empty attribute name means that the option was not given.
    if (!hx_settings.bs_srcfile_attr.empty()) {
        out += "    ";
        out += hx_settings.bs_srcfile_attr;
        out += " = ";
        hx_append_quoted(out, fname);
        out += ";\n";
    }
    if (!hx_settings.bs_linenum_attr.empty())
        append_int_line(out, hx_settings.bs_linenum_attr, line);
    // The "#endif" pairs with the condition line that buildPreamble wrote ahead of the block.
    out += has_condition ? "};\n#endif\n" : "};\n";
}

// A failed attribute search other than "no match" ends the block with an
// "#error" that stops tembrel.
void report_search_error(int code, std::string_view rest, std::string &out)
{
    char errtext[256];
    regerror(code, &attrib_re, errtext, sizeof errtext);
    std::string rest_text(rest);
    char *msg = nullptr;
    if (asprintf(&msg, "error %d (%s) finding `%s' in\n%s\n\n", code, errtext, attribute_pattern,
                 rest_text.c_str()) < 0)
        die("Error: could not allocate %d bytes\n", int(rest.size() + 256));
    // msg begins with "error", so the "#" turns it into the directive.
    out += "\n#";
    out += msg;
    fprintf(stderr, "harvext:  %s", msg);
    free(msg);
}

} // namespace

// The first four characters of default_pat are "/\*=". A pattern that begins with them is used as
// it stands and must bring its own group; any other is wrapped, "macro" becoming "/\*=(macro)".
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
    compile_re(&attrib_re, attribute_pattern);
}

void append_line_id(std::string &out, int line, std::string_view fname)
{
    // The leading newline puts the directive at the start of a line, wherever the text before it
    // ended.
    out += "\n#line ";
    out += std::to_string(line);
    out += " \"";
    for (char ch : fname)
        out += (ch == '"' || ch == '\n') ? '?' : ch;
    out += "\"\n";
}

int buildPreamble(std::string_view comment, size_t &attr_pos, const char *fname, int line,
                  std::string &out)
{
    // For "macro  copy, ifdef X" the type is "macro", the name "copy" and the condition "ifdef X",
    // and the result is 1.
    size_t type_end = span(comment, 0, is_type_char);
    size_t name_start = span(comment, type_end, is_star_or_blank);
    size_t name_end = span(comment, name_start, is_name_char);
    if (type_end == 0 || name_end == name_start) {
        warn_no_data(fname, line);
        return -1;
    }
    std::string_view type = comment.substr(0, type_end);
    std::string_view name = comment.substr(name_start, name_end - name_start);

    size_t pos = span(comment, name_end, is_blank);
    bool has_condition = false;
    // After the comma only a condition word counts; other text up to the end of the line is
    // dropped.
    if (pos < comment.size() && comment[pos] == ',') {
        pos = span(comment, pos + 1, is_blank);
        has_condition = is_condition_word(comment.substr(pos));
    }
    size_t eol = comment.find('\n', pos);
    if (eol == std::string_view::npos) {
        warn_no_data(fname, line);
        return -1;
    }

    // Both failure returns lie above, so a bad header leaves `out` untouched and records no index.
    append_line_id(out, line, fname);
    if (has_condition) {
        out += '#';
        out += condition_text(comment.substr(pos, eol - pos));
        out += '\n';
    }
    out += type;
    if (ordering_text) {
        std::string key = "`";
        key += type;
        key += "  ";
        key += name;
        key += '\'';
        out += assignIndex(key);
    }
    // The sort finds names by this exact text, so it must follow the type and index unchanged.
    out += block_name_tag;
    out += name;
    out += "';\n";
    // attribute_pattern begins with a newline, so the search has to start on this one, not after
    // it.
    attr_pos = eol;
    return has_condition ? 1 : 0;
}

void buildDefinition(std::string_view comment, const char *fname, int line, std::string &out)
{
    bool global = !comment.empty() && comment.front() == '*';
    bool has_condition = false;
    size_t pos;
    if (global) {
        out += global_block_tag;
        append_line_id(out, line, fname);
        // Without a newline find gives npos, and the minimum turns that into the end of the
        // comment.
        pos = std::min(comment.find('\n'), comment.size());
    } else {
        int rc = buildPreamble(comment, pos, fname, line, out);
        if (rc < 0) {
            out.clear();
            return;
        }
        has_condition = rc == 1;
    }

    // Start of the attribute found but not yet emitted, since its end is known only at the next
    // match. In "macro add\n * what: sum\n * ret: int" the first match sets it to 13; the second
    // starts at the newline at 22, so "what: sum" is emitted and "ret: int" waits for the end.
    size_t pending = std::string_view::npos;
    for (;;) {
        regmatch_t match[2];
        // REG_STARTEND bounds the search by these offsets, which is needed because the comment is
        // a view into the file text with no NUL at its end.
        match[0].rm_so = regoff_t(pos);
        match[0].rm_eo = regoff_t(comment.size());
        int rc = regexec(&attrib_re, comment.data(), 2, match, REG_STARTEND);
        if (rc == REG_NOMATCH)
            break;
        if (rc != 0) {
            report_search_error(rc, comment.substr(pos), out);
            return;
        }
        if (pending != std::string_view::npos)
            emitDefinition(comment.substr(pending, size_t(match[0].rm_so) - pending), out);
        pending = pos = size_t(match[1].rm_so);
    }

    if (pending == std::string_view::npos) {
        out += "\n#";
        out += no_data_text(fname, line);
        warn_no_data(fname, line);
        return;
    }
    emitDefinition(comment.substr(pending), out);
    // A global block opened no brace, so it gets neither the closing nor the common assignments.
    if (!global)
        finish_block(out, fname, line, has_condition);
}

void scan_definitions(std::string_view text, const char *fname)
{
    int line = 1;
    size_t counted = 0;
    size_t scan = 0;
    // Counts only the newlines since the previous call, so positions must never decrease from call
    // to call.
    auto line_at = [&](size_t pos) {
        line += count_newlines(text.substr(counted, pos - counted));
        counted = pos;
        return line;
    };
    for (;;) {
        regmatch_t match[2];
        match[0].rm_so = regoff_t(scan);
        match[0].rm_eo = regoff_t(text.size());
        if (regexec(&define_re, text.data(), 2, match, REG_STARTEND) != 0)
            return;
        size_t start = size_t(match[0].rm_so);
        // A user pattern can match without its group taking part; the search then moves on by at
        // least one character so that it cannot stall.
        if (match[1].rm_so < 0) {
            std::string shown(text.substr(start, 30));
            fprintf(stderr, "Warning: entry type not found on line %d in %s:\n\t%s\n",
                    line_at(start), fname, shown.c_str());
            scan = std::max(size_t(match[0].rm_eo), start + 1);
            continue;
        }
        size_t comment_start = start + 3;
        int marker_line = line_at(comment_start);
        size_t comment_end = text.find("=*/", comment_start);
        if (comment_end == std::string_view::npos)
            die("Error:  definition in %s at line %d has no end\n", fname, marker_line);

        std::string block;
        buildDefinition(text.substr(comment_start, comment_end - comment_start), fname,
                        marker_line, block);
        line_at(comment_end);
        // A block left empty by a bad header is stored too, so users of found_blocks must expect
        // empty entries.
        found_blocks.push_back(std::move(block));
        scan = comment_end + 3;
    }
}

void processFile(const char *fname)
{
    std::optional<std::string> text = loadFile(fname);
    if (!text)
        fserr_die("read opening %s\n", fname);
    // Options are applied before the scan, so an option comment also governs definitions that
    // stand above it in the file.
    processEmbeddedOptions(*text);
    scan_definitions(*text, fname);
}
