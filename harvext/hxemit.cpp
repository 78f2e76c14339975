// Attribute emission: comment decoration is stripped from each value, which is
// then written as a quoted text, a literal the author already quoted, a list
// or a nested block. Every byte of a value reaches tembrel unchanged: nothing
// the value holds can end its quoting early.
#include "hxemit.h"

#include <algorithm>

#include "hxrun.h"
#include "tb-char-map.h"

namespace {

bool is_space(char ch) { return tb_char_in_class(ch, TB_CLS_WHITESPACE); }

void skip_space(std::string_view &cur)
{
    size_t i = 0;
    while (i < cur.size() && is_space(cur[i]))
        ++i;
    cur.remove_prefix(i);
}

std::string_view trim_trailing_space(std::string_view text)
{
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The element separator of a list or subblock value: its first character when
// that is punctuation other than a quote (consumed), else ",".
char take_separator(std::string_view &value)
{
    if (value.empty())
        return ',';
    char first = value.front();
    if (tb_char_in_class(first, TB_CLS_PUNCTUATION) && first != '"' && first != '\'') {
        value.remove_prefix(1);
        return first;
    }
    return ',';
}

// Position of the closing quote of the string that opens at value[0], or npos.
// A backslash always pairs with the character after it, as tembrel's string
// cooker reads both quote kinds.
size_t closing_quote(std::string_view value)
{
    char quote = value.front();
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '\\')
            ++i;
        else if (value[i] == quote)
            return i;
    }
    return std::string_view::npos;
}

// When tembrel skips a conditional section it takes a "#" at the start of any
// line for a directive, even inside a quoted value. So a value line that would
// start with "#" begins a new adjacent string instead, which tembrel's string
// cooker joins to the one before: the value is unchanged.
constexpr bool starts_line_with_hash(std::string_view text, size_t i)
{
    return text[i] == '#' && i > 0 && text[i - 1] == '\n';
}

// Copy a literal the author quoted, as it stands apart from that split.
void copy_literal(std::string_view literal, std::string &out)
{
    char quote = literal.front();
    for (size_t i = 0; i < literal.size(); ++i) {
        if (starts_line_with_hash(literal, i)) {
            out += quote;
            out += ' ';
            out += quote;
        }
        out += literal[i];
    }
}

// Copy one element that opens with a quote, up to its closing quote. An
// unterminated element is closed at the end of the value; a backslash left
// alone at that end is doubled, so the added quote really closes it.
void emit_quote(std::string_view &cur, std::string &out)
{
    char quote = cur.front();
    size_t close = closing_quote(cur);
    if (close != std::string_view::npos) {
        copy_literal(cur.substr(0, close + 1), out);
        cur.remove_prefix(close + 1);
        return;
    }
    size_t lone = 0;
    for (size_t i = cur.size(); i > 1 && cur[i - 1] == '\\'; --i)
        ++lone;
    copy_literal(cur, out);
    if (lone % 2 != 0)
        out += '\\';
    out += quote;
    cur = cur.substr(cur.size());
}

// Write one list or subblock element and move the cursor past it and its
// separator.
void subblock_str(std::string_view &cur, char sep, std::string &out)
{
    skip_space(cur);
    if (!cur.empty() && (cur.front() == '"' || cur.front() == '\'')) {
        emit_quote(cur, out);
        skip_space(cur);
        if (!cur.empty() && cur.front() == sep) {
            cur.remove_prefix(1);
            skip_space(cur);
        }
        return;
    }
    size_t end = cur.find(sep);
    std::string_view element = cur.substr(0, end);
    hx_append_quoted(out, trim_trailing_space(element));
    cur.remove_prefix(end == std::string_view::npos ? cur.size() : end + 1);
    skip_space(cur);
}

void emit_attribute(const std::string &member, std::string &out)
{
    out += "\n        ";
    out += member;
    out += ';';
}

// Drop text up to the next "*" (counting the newlines dropped) and the run of
// "*"; false when the value ends first.
bool skip_decoration(std::string_view value, size_t &i, int &pending_newlines)
{
    while (i < value.size() && value[i] != '*') {
        if (value[i] == '\n')
            ++pending_newlines;
        ++i;
    }
    if (i == value.size())
        return false;
    while (i < value.size() && value[i] == '*')
        ++i;
    return true;
}

// After a copied line: drop the decoration of the following comment lines,
// counting the blank ones; false when the value ends first.
bool skip_to_next_line_text(std::string_view value, size_t &i, int &pending_newlines)
{
    for (;;) {
        if (!skip_decoration(value, i, pending_newlines))
            return false;
        while (i < value.size() && tb_char_in_class(value[i], TB_CLS_WHITESPACE_NO_NEWLINE))
            ++i;
        if (i == value.size() || value[i] != '\n')
            return true;
    }
}

const subblock_spec_t *find_subblock(std::string_view name)
{
    for (const subblock_spec_t &spec : hx_settings.bs_subblocks)
        if (spec.sb_name == name)
            return &spec;
    return nullptr;
}

bool is_list_attr(std::string_view name)
{
    for (const std::string &attr : hx_settings.bs_listattrs)
        if (attr == name)
            return true;
    return false;
}

// Index of the closing brace of the block that opens at value[0], skipping
// quoted text, or npos when the braces never balance.
size_t closing_brace(std::string_view value)
{
    int depth = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        char ch = value[i];
        if (ch == '"' || ch == '\'' || ch == '`') {
            size_t close = closing_quote(value.substr(i));
            if (close == std::string_view::npos)
                return std::string_view::npos;
            i += close;
        } else if (ch == '{') {
            ++depth;
        } else if (ch == '}' && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

void hx_append_quoted(std::string &out, std::string_view text)
{
    out.reserve(out.size() + text.size() + 2);
    out += '\'';
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (starts_line_with_hash(text, i))
            out += "' '";
        else if (ch == '\'' || ch == '\\')
            out += '\\';
        out += ch;
    }
    out += '\'';
}

bool hx_is_complete_literal(std::string_view value)
{
    if (value.empty())
        return false;
    switch (value.front()) {
    case '"':
    case '\'':
        return closing_quote(value) == value.size() - 1;
    case '{':
        return closing_brace(value) == value.size() - 1;
    default:
        return false;
    }
}

std::string compress_def(std::string_view value)
{
    size_t i = 0;
    int pending_newlines = 0;
    while (i < value.size() && is_space(value[i])) {
        if (value[i++] != '\n')
            continue;
        ++pending_newlines;
        if (!skip_decoration(value, i, pending_newlines))
            return {};
    }

    std::string out;
    out.reserve(value.size() - i);
    for (;;) {
        if (pending_newlines > 0) {
            out += '\n';
            pending_newlines = 0;
        }
        size_t newline = value.find('\n', i);
        if (newline == std::string_view::npos) {
            out.append(value.substr(i));
            break;
        }
        out.append(value.substr(i, newline - i));
        i = newline + 1;
        if (i == value.size())
            break;
        while (!out.empty() && tb_char_in_class(out.back(), TB_CLS_BLANK))
            out.pop_back();
        out += '\n';
        if (!skip_to_next_line_text(value, i, pending_newlines))
            break;
    }
    while (!out.empty() && is_space(out.back()))
        out.pop_back();
    return out;
}

void list_attrib(std::string_view value, std::string &out)
{
    size_t before = out.size();
    out += " = ";
    char sep = take_separator(value);
    skip_space(value);
    bool first = true;
    while (!value.empty()) {
        if (!first)
            out += ',';
        first = false;
        if (value.front() == sep) {
            out += "''";
            value.remove_prefix(1);
        } else {
            subblock_str(value, sep, out);
        }
    }
    if (first)
        out.resize(before);
    out += ";\n";
}

void emit_subblock(const subblock_spec_t &spec, std::string_view value, std::string &out)
{
    out += " = {";
    char sep = take_separator(value);
    bool wrote = false;
    for (size_t member = 0; member < spec.sb_members.size(); ++member) {
        if (!value.empty() && value.front() == sep) {
            value.remove_prefix(1);
            continue;
        }
        skip_space(value);
        if (value.empty()) {
            if (!wrote)
                emit_attribute(spec.sb_members[member], out);
            break;
        }
        emit_attribute(spec.sb_members[member], out);
        wrote = true;
        if (value.front() == sep) {
            value.remove_prefix(1);
            continue;
        }
        out.back() = ' ';
        out += "= ";
        subblock_str(value, sep, out);
        out += ';';
    }
    out += "\n    };\n";
}

void emitDefinition(std::string_view attr, std::string &out)
{
    size_t name_len = 0;
    while (name_len < attr.size() && tb_char_in_class(attr[name_len], TB_CLS_IDENT_HYPHEN))
        ++name_len;
    if (name_len > HX_MAX_ATTR_NAME)
        die("names are constrained to %d bytes\n", int(HX_MAX_ATTR_NAME + 1));
    std::string_view name = attr.substr(0, name_len);
    out += "    ";
    out += name;

    std::string compressed = compress_def(attr.substr(std::min(name_len + 1, attr.size())));
    if (const subblock_spec_t *spec = find_subblock(name)) {
        emit_subblock(*spec, compressed, out);
        return;
    }
    if (is_list_attr(name)) {
        list_attrib(compressed, out);
        return;
    }

    std::string_view value = compressed;
    char sep = ' ';
    if (!value.empty() && value.front() == '\n') {
        sep = '\n';
        value.remove_prefix(1);
    }
    if (value.empty()) {
        out += ";\n";
        return;
    }
    out += " =";
    out += sep;
    if (!hx_is_complete_literal(value))
        hx_append_quoted(out, value);
    else if (value.front() == '{')
        out.append(value);
    else
        copy_literal(value, out);
    out += ";\n";
}
