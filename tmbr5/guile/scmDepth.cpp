/*
 * Measures bracket nesting in one forward pass, without building a parse tree or recursing. The
 * main loop counts openers and closers; at a double quote, semicolon or hash it hands its index to
 * a helper, which returns the position to resume from. A string or comment left open resumes at
 * the end of the text, which ends the scan.
 */
#include "guile/scmDepth.h"

namespace {

// The position after the string starting at `at` (its opening quote).
size_t after_string(std::string_view text, size_t at)
{
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return text.size();
}

size_t after_line(std::string_view text, size_t at)
{
    size_t nl = text.find('\n', at);
    return nl == std::string_view::npos ? text.size() : nl + 1;
}

// After "#|" ... "|#" or "#!" ... "!#" starting at `at`.
size_t after_block_comment(std::string_view text, size_t at, char mark)
{
    const char end[] = {mark, '#', '\0'};
    // Searching from at + 2 keeps the opener's own mark from closing the comment: "#|#" is still
    // open.
    size_t close = text.find(end, at + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
}

// After what starts with "#" at `at`: a character such as #\( is no list.
size_t after_hash(std::string_view text, size_t at)
{
    char next = at + 1 < text.size() ? text[at + 1] : '\0';
    switch (next) {
    case '\\':
        return at + 3 <= text.size() ? at + 3 : text.size();
    case '|':
    case '!':
        return after_block_comment(text, at, next);
    // Only the hash is passed over, so the list in "#(" still counts.
    default:
        return at + 1;
    }
}

}  // namespace

bool tb_scheme_nests_deeper(std::string_view text, int limit)
{
    int depth = 0;
    for (size_t i = 0; i < text.size();) {
        switch (text[i]) {
        case '(':
        case '[':
        case '{':
            if (++depth > limit)
                return true;
            ++i;
            break;
        case ')':
        case ']':
        case '}':
            // A stray closer leaves the depth at zero; otherwise ")(((" would measure 2 instead of
            // 3.
            if (depth > 0)
                --depth;
            ++i;
            break;
        case '"':
            i = after_string(text, i);
            break;
        case ';':
            i = after_line(text, i);
            break;
        case '#':
            i = after_hash(text, i);
            break;
        default:
            ++i;
        }
    }
    return false;
}
