// makefile-script.
#include "library/expMake.h"

#include <array>

#include "guile/expGuile.h"
#include "library/expString.h"
#include "tb-char-map.h"

namespace {

bool is_white(char c) { return tb_char_in_class(c, TB_CLS_WHITESPACE); }

// Blanks removed from the end of an output line.
bool is_line_blank(char c)
{
    return c == '\t' || c == ' ' || c == '\b' || c == '\v' || c == '\f' || c == '\r';
}

bool is_make_reference(char c)
{
    return c == '%' || c == '(' || c == '*' || c == '<' || c == '?' || c == '@';
}

// Words after which the shell expects more of the same command: a
// separator there would be a syntax error.
constexpr std::array<std::string_view, 4> open_words = {"then", "else", "in", "do"};

bool ends_with_word(std::string_view line, std::string_view word)
{
    if (line.size() < word.size() || line.substr(line.size() - word.size()) != word)
        return false;
    size_t before = line.size() - word.size();
    return before == 0 || is_white(line[before - 1]);
}

// The continuation that joins `line` to the next line of the command.
const char *line_end_for(std::string_view line)
{
    if (line.empty())
        return " ; \\\n";
    switch (line.back()) {
    case '\\':
        return "\n";
    case ';':
    case '|':
    case '&':  // "&&", and "&", which already ends the command before it
        return " \\\n";
    default:
        break;
    }
    for (std::string_view word : open_words)
        if (ends_with_word(line, word))
            return " \\\n";
    return " ; \\\n";
}

struct recipe_writer {
    std::string_view in;
    size_t pos = 0;
    bool add_tab = true;
    std::string out = "\t";
    size_t line_start = 0;  // where the current output line begins

    void copy_dollar()
    {
        const char next = pos + 1 < in.size() ? in[pos + 1] : '\0';
        if (next == '$') {
            out += "$$$$";
            pos += 2;
        } else {
            out += is_make_reference(next) ? "$" : "$$";
            pos += 1;
        }
    }

    // At a newline: end the output line and start the next one, or return
    // false when no line follows.
    bool handle_eol()
    {
        while (out.size() > line_start && is_line_blank(out.back()))
            out.pop_back();
        size_t last_nl = pos;
        size_t scan = pos;
        while (scan < in.size() && is_white(in[scan])) {
            if (in[scan] == '\n')
                last_nl = scan;
            ++scan;
        }
        if (scan == in.size())
            return false;
        out += line_end_for(std::string_view(out).substr(line_start));
        line_start = out.size();
        pos = last_nl + 1;
        if (add_tab) {
            out += '\t';
            while (pos < in.size() && in[pos] == '\t')
                ++pos;
        }
        return true;
    }

    // A conditional line meant for a later editing pass is copied through
    // its newline as it is.
    bool copy_sed_expr()
    {
        static constexpr std::array<std::string_view, 4> heads = {"@else", "@endif", "@ifdef ", "@ifndef "};
        const std::string_view rest = in.substr(pos);
        bool is_sed = false;
        for (std::string_view head : heads)
            is_sed = is_sed || rest.starts_with(head);
        if (!is_sed)
            return false;
        const size_t nl = rest.find('\n');
        const size_t len = nl == std::string_view::npos ? rest.size() : nl + 1;
        out += rest.substr(0, len);
        pos += len;
        line_start = out.size();
        return true;
    }

    void run()
    {
        while (pos < in.size()) {
            const char c = in[pos];
            if (c == '$') {
                copy_dollar();
            } else if (c != '\n') {
                out += c;
                ++pos;
            } else {
                if (!handle_eol())
                    break;
                while (copy_sed_expr()) {
                }
            }
        }
    }
};

}  // namespace

std::string makefile_script(std::string_view script)
{
    size_t start = 0;
    while (start < script.size() && is_white(script[start]))
        ++start;
    size_t end = script.size();
    while (end > start && is_white(script[end - 1]))
        --end;
    if (start == end)
        return "";
    recipe_writer w;
    w.in = script.substr(start, end - start);
    w.add_tab = start == 0 || script[start - 1] != '\t';
    w.run();
    return w.out;
}

SCM tb_scm_makefile_script(SCM text_scm)
{
    return tb_scm_from_text(makefile_script(tb_scm_text(text_scm, "make script")));
}
