// libFuzzer harness for the definitions lexer and parser, with everything
// they reach: Scheme values run by the interpreter (booted once), shell
// values and "#shell" text sent to the shell server (an echoing stand-in,
// see sandbox.h), "#include" of the files in the scratch directory and
// "#option". Any input either parses into a sound tree or ends in a
// reported fatal error, never a crash, a hang or a read outside its buffer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "carvex.h"
#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "sandbox.h"
#include "tree_check.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    option_strequate("_-^");
    trace_fp = fopen("/dev/null", "w");
    fuzz_sandbox::enter({
        {"inc.def", "included = yes;\nblk = { x = 1; y = '2'; };\n"},
        {"nested.def", "#include inc.def\nafter = ok;\n"},
        {"text.txt", "some text\n"},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    if (!fuzz_sandbox::is_confined(text))
        return 0;
    tembrelOptions.ox_state.assign(TEMBREL_OPT_COUNT, cx_opt_state_t{});
    processing_state = PROC_STATE_LOAD_DEFS;
    reset_def_tree();
    base_ctx = cctx = new_scan_ctx("fuzz.def", text.data(), text.size(), 1);
    try {
        check(dp_run_fsm() == DP_ST_DONE);
        check(ent_stack_depth == 0);
        check_list(root_def_ctx.dcx_defent, 0);
    } catch (const tb_fatal_error &) {
    } catch (const tb_scheme_error &) {
    } catch (const tb_exit_request &) {
    }
    last_scm_cmd = nullptr;
    reset_def_tree();
    fuzz_sandbox::tidy();
    return 0;
}
