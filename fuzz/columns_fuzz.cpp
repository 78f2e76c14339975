// libFuzzer harness for columns' option handling and layout. The input's
// lines up to one holding "--" alone are option lines, applied as an rc
// file's lines are (every refusal is reported and leaves the option as it
// was); the rest is the text laid out. Any input ends in a refusal or a
// layout written out, never a crash, a hang or a write outside a buffer.
//
// Options that end the program (help, version) or name files (input,
// save-opts, load-opts) are skipped. So are formats wider than a megabyte
// for an entry: a width limit that is a refusal of its own.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "carvex.h"
#include "state.h"
#include "entryFormat.h"
#include "layout.h"
#include "opts.h"

namespace {

constexpr size_t max_entry = 4095;
constexpr size_t max_formatted = size_t{1} << 20;

FILE *sink_fp;

bool is_prefix_of_any(std::string_view word, std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names)
        if (word.size() <= name.size() && name.compare(0, word.size(), word) == 0)
            return true;
    return false;
}

// The option name of a line (dashes ahead of it dropped), lower case.
std::string option_word(std::string_view line)
{
    auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::string word;
    size_t at = 0;
    while (at < line.size() && (is_space(line[at]) || line[at] == '-'))
        ++at;
    for (; at < line.size() && !is_space(line[at]) && line[at] != '=' && line[at] != ':'; ++at)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(line[at])));
    return word;
}

bool ends_or_opens_files(std::string_view line)
{
    std::string word = option_word(line);
    return word.empty() || is_prefix_of_any(word, {"version", "help", "more-help", "more_help", "save-opts",
                                                   "save_opts", "load-opts", "load_opts", "input"});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    sink_fp = std::fopen("/dev/null", "w");
    optionSaveState(&columnsOptions);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    columnsOptions.ox_state = columnsOptions.ox_saved;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string_view::npos)
            end = input.size();
        std::string line(input.substr(at, end - at));
        at = end + 1;
        if (line == "--")
            break;
        if (line.find('\0') != std::string::npos || ends_or_opens_files(line))
            return 0;
        optionLoadLine(&columnsOptions, line.c_str());
    }
    std::string text(at < input.size() ? input.substr(at) : std::string_view{});

    if (cx_first_rule_fault(&columnsOptions))
        return 0;
    col_settings_t cfg;
    std::string error;
    if (!col_settings_from(&columnsOptions, cfg, error))
        return 0;
    if (cfg.cs_format && formatted_length(*cfg.cs_format, max_entry) > max_formatted)
        return 0;
    col_state_t st;
    col_prepare(cfg, st);
    FILE *in = fmemopen(text.data(), text.size(), "r");
    if (in == nullptr)
        return 0;
    col_sink_t out(sink_fp);
    lay_out(cfg, st, in, out);
    std::fclose(in);
    out.flush();
    return 0;
}
