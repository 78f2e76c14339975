// The per-definition settings and the option comments of source files.
#include "hxsettings.h"

#include <cstdio>
#include <cstring>

#include "hxrun.h"
#include "opts.h"
#include "tb-char-map.h"

// Keeps hx_settings, the shared record of how blocks are built, in step with the options.
// load_block_settings derives the whole record from the option state: validateOptions calls it at
// the start, and processEmbeddedOptions again after passing a source's option comments to the
// option parser. On the way fixupSubblockString splits each subblock text into a name and its
// members, and a text without a member list ends the run.
block_settings_t hx_settings;

namespace {

constexpr char no_list_fmt[] = "ERROR:  block attr must have name list:\n\t%s\n";

const char *skip_space(const char *text)
{
    return spn_tb_char_map_chars(text, TB_CLS_WHITESPACE);
}

const char *skip_blanks(const char *text)
{
    return spn_tb_char_map_chars(text, TB_CLS_BLANK);
}

// The argument of an option whose argument names an attribute, with a
// default for a missing or empty one; empty when the option is not given.
std::string attr_option(int index, const char *fallback)
{
    if (!cx_have(&harvextOptions, index))
        return {};
    // The fallback keeps a given option from returning the empty string that finish_block reads as
    // "not given".
    const char *arg = cx_arg(&harvextOptions, index);
    return (arg == nullptr || *arg == '\0') ? fallback : arg;
}

} // namespace

std::vector<std::string> option_stack(int index)
{
    const std::vector<const char *> &stack = cx_stack(&harvextOptions, index);
    // The strings own their characters, so a plan built from them is unaffected by later changes
    // to the stack.
    return {stack.begin(), stack.end()};
}

// "args = type, name" gives the name "args" and the members "type" and "name", in that order.
subblock_spec_t fixupSubblockString(const char *text)
{
    const char *eq = strchr(text, '=');
    if (eq == nullptr)
        die(no_list_fmt, text);
    subblock_spec_t spec;
    const char *name_end = eq;
    while (name_end > text && (name_end[-1] == ' ' || name_end[-1] == '\t'))
        --name_end;
    spec.sb_name.assign(text, name_end);

    const char *pos = skip_space(eq + 1);
    if (*pos == '\0')
        die(no_list_fmt, spec.sb_name.c_str());
    while (*pos != '\0') {
        // Also catches a second comma in a row, since only one is skipped after each member.
        if (!tb_char_in_class(*pos, TB_CLS_LETTER)) {
            fprintf(stderr, "ERROR:  attribute names must start with an alphabetic character:\n\t%s\n",
                    spec.sb_name.c_str());
            optionUsage(&harvextOptions, 1);
        }
        const char *end = spn_tb_char_map_chars(pos, TB_CLS_IDENT_HYPHEN);
        spec.sb_members.emplace_back(pos, end);
        pos = skip_blanks(end);
        // The comma is optional: "a, b" and "a b" give the same members, and a trailing comma is
        // accepted.
        if (*pos == ',')
            ++pos;
        pos = skip_space(pos);
    }
    return spec;
}

std::string compressOptionText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char ch = text[i++];
        out += ch;
        if (ch != '\n')
            continue;
        size_t star = text.find('*', i);
        i = star == std::string_view::npos ? text.size() : star;
    }
    return out;
}

void processEmbeddedOptions(std::string_view text)
{
    static constexpr std::string_view open_mark = "/*=--";
    static constexpr std::string_view close_mark = "=*/";
    size_t pos = 0;
    for (;;) {
        size_t start = text.find(open_mark, pos);
        if (start == std::string_view::npos)
            break;
        start += open_mark.size();
        size_t end = text.find(close_mark, start);
        // An option comment that is never closed ends the search without a message, unlike an
        // unclosed definition, which is fatal in scan_definitions.
        if (end == std::string_view::npos)
            break;
        std::string line = compressOptionText(text.substr(start, end - start));
        optionLoadLine(&harvextOptions, line.c_str());
        pos = end + close_mark.size();
    }
    // Needed for the new options to reach the blocks, which are built from hx_settings and not
    // from the option state.
    load_block_settings();
}

void load_block_settings()
{
    // Built from empty and moved in whole at the end, so repeated calls do not pile up duplicate
    // subblocks.
    block_settings_t settings;
    for (const char *value : cx_stack(&harvextOptions, HXOPT_SUBBLOCK))
        settings.bs_subblocks.push_back(fixupSubblockString(value));
    settings.bs_listattrs = option_stack(HXOPT_LISTATTR);
    settings.bs_common_assigns = option_stack(HXOPT_COMMON_ASSIGN);
    settings.bs_srcfile_attr = attr_option(HXOPT_SRCFILE, "srcfile");
    settings.bs_linenum_attr = attr_option(HXOPT_LINENUM, "linenum");
    settings.bs_first_index = cx_value(&harvextOptions, HXOPT_FIRST_INDEX);
    hx_settings = std::move(settings);
}
