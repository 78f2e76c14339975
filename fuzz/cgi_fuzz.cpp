// libFuzzer harness for the CGI form decoder. The oracle is a plain
// decoder of its own: every form the decoder accepts must give definitions
// text that the definitions parser accepts, holding exactly the fields of
// the form with their decoded values, as text (a value never turns into
// Scheme or shell text). The parser's Scheme and shell paths run in the
// sandbox (sandbox.h), should a value ever reach them.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "defs/tbCgi.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "sandbox.h"

namespace {

using fields_t = std::vector<std::pair<std::string, std::string>>;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

int hex_digit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// name=value pairs split on "&", "+" a space, "%XX" a byte; a malformed
// escape is kept as it stands.
fields_t decode(std::string_view form)
{
    fields_t fields;
    size_t start = 0;
    while (start <= form.size()) {
        size_t end = form.find('&', start);
        if (end == std::string_view::npos)
            end = form.size();
        std::string_view field = form.substr(start, end - start);
        size_t eq = field.find('=');
        std::string value;
        std::string_view raw = eq == std::string_view::npos ? std::string_view{} : field.substr(eq + 1);
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '+')
                value += ' ';
            else if (raw[i] == '%' && i + 2 < raw.size() && hex_digit(raw[i + 1]) >= 0 &&
                     hex_digit(raw[i + 2]) >= 0) {
                value += static_cast<char>(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2]));
                i += 2;
            } else
                value += raw[i];
        }
        // Names are stored in lower case, as definitions names are.
        std::string name(field.substr(0, eq));
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fields.emplace_back(name, value);
        start = end + 1;
    }
    return fields;
}

void collect(const def_ent_t *list, fields_t &got)
{
    for (const def_ent_t *head = list; head != nullptr; head = head->de_next)
        for (const def_ent_t *de = head; de != nullptr; de = de->de_twin) {
            check(de->de_type == VALTYP_TEXT);
            got.emplace_back(de->de_name, de->de_val.dvu_text);
        }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    option_strequate("_-^");
    trace_fp = fopen("/dev/null", "w");
    fuzz_sandbox::enter({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string form(reinterpret_cast<const char *>(data), size);
    std::string defs;
    try {
        defs = parseInput(form.data(), form.size());
    } catch (const tb_fatal_error &) {
        return 0;  // refused, with a report
    }
    tembrelOptions.ox_state.assign(TEMBREL_OPT_COUNT, cx_opt_state_t{});
    processing_state = PROC_STATE_LOAD_DEFS;
    reset_def_tree();
    base_ctx = cctx = new_scan_ctx("cgi", defs.data(), defs.size(), 1);
    fields_t got;
    bool parsed = false;
    try {
        parsed = dp_run_fsm() == DP_ST_DONE;
        collect(root_def_ctx.dcx_defent, got);
    } catch (const tb_fatal_error &) {
    } catch (const tb_scheme_error &) {
    }
    check(parsed);
    fields_t want = decode(form);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    if (got != want) {
        for (const auto &[name, value] : want)
            std::fprintf(stderr, "want %s = '%s'\n", name.c_str(), value.c_str());
        for (const auto &[name, value] : got)
            std::fprintf(stderr, "got  %s = '%s'\n", name.c_str(), value.c_str());
        check(false);
    }
    reset_def_tree();
    fuzz_sandbox::tidy();
    return 0;
}
