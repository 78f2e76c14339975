// libFuzzer harness for the definitions lexer and parser: any input either
// parses into a sound tree or ends in a reported fatal error, never a crash,
// a hang or a read outside its buffer.
//
// Inputs holding "(" or a backquote are skipped: Scheme values and shell
// values need the interpreter and the shell server (and "$(<" would read
// arbitrary files), which a fuzzing process must not start. So are inputs
// that could name the directives that run shell text, read files or set
// options ("#shell", "#include", "#option"); the other directives are fuzzed.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "carvex.h"
#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "run/tembrel.h"
#include "tree_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    option_strequate("_-^");
    trace_fp = fopen("/dev/null", "w");
    return 0;
}

namespace {

bool names_outside_effect(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *word : {"shell", "include", "option"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    if (text.find_first_of("(`") != std::string_view::npos || names_outside_effect(text))
        return 0;
    reset_def_tree();
    base_ctx = cctx = new_scan_ctx("fuzz.def", text.data(), text.size(), 1);
    try {
        check(dp_run_fsm() == DP_ST_DONE);
        check(ent_stack_depth == 0);
        check_list(root_def_ctx.dcx_defent, 0);
    } catch (const tb_fatal_error &) {
    }
    return 0;
}
