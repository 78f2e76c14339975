// libFuzzer harness for templates: the header, the body parser and every
// macro loader, then the run of the loaded template over a small
// definitions tree, with Scheme expressions run by the interpreter (booted
// once), shell text sent to an echoing stand-in (sandbox.h) and INCLUDE of
// the templates in the scratch directory. Any input either loads into a
// sound record and runs, or ends in a reported error, never a crash or a
// write outside the record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "carvex.h"
#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "engine/funcDef.h"
#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "template/functions.h"
#include "template/tpLoad.h"
#include "sandbox.h"

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Offsets stay inside the text area, links inside the macro array.
void check_tpl(const templ_t *tpl)
{
    const char *base = reinterpret_cast<const char *>(tpl);
    check(tpl->td_text > base && tpl->td_text < base + tpl->td_size);
    size_t area = size_t(base + tpl->td_size - tpl->td_text);
    for (int i = 0; i < tpl->td_mac_ct; ++i) {
        const macro_t &m = tpl->td_macros[i];
        check(m.md_name_off < area);
        if (m.md_code != FTYP_DEFINE && m.md_code != FTYP_INVOKE && m.md_code < FUNC_CT)
            check(m.md_txt_off < area);
        // An expression keeps the offset of its alternate text there.
        if (m.md_code == FTYP_EXPR || m.md_code == FTYP_INCLUDE)
            check(m.md_end_idx >= 0 && size_t(m.md_end_idx) < area);
        else
            check(m.md_end_idx >= 0 && m.md_end_idx <= tpl->td_mac_ct);
        check(m.md_sib_idx >= 0 && m.md_sib_idx <= tpl->td_mac_ct);
    }
}

void release_templates()
{
    while (named_tpls != nullptr) {
        templ_t *named = named_tpls;
        named_tpls = reinterpret_cast<templ_t *>(named->td_scan);
        tpl_unload(named);
    }
    while (output_specs != nullptr)
        output_specs = next_out_spec(output_specs);
}

const char fuzz_defs[] = "tembrel definitions fuzz;\n"
                        "name = alpha; list[0] = a; list[2] = b;\n"
                        "blk = { n = one; v = 1; }; blk = { n = two; };\n"
                        "part = \"inc.tpl\";\n";

void load_defs()
{
    reset_def_tree();
    processing_state = PROC_STATE_LOAD_DEFS;
    base_ctx = cctx = new_scan_ctx("fuzz.def", fuzz_defs, sizeof fuzz_defs - 1, 1);
    dp_run_fsm();
}

// Engine state as a fresh run has it.
void reset_engine()
{
    tembrelOptions.ox_state.assign(TEMBREL_OPT_COUNT, cx_opt_state_t{});
    tembrelOptions.ox_state[OPT_IDX_BASE_NAME].ov_arg = "out";
    tembrelOptions.ox_state[OPT_IDX_WRITABLE].ov_count = 1;
    cx_opt_state_t &limit = tembrelOptions.ox_state[OPT_IDX_LOOP_LIMIT];
    limit.ov_count = 1;
    limit.ov_value = 64;
    current_tpl = nullptr;
    cur_macro = nullptr;
    outfile_time = {0, 0};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    option_strequate("_-^");
    trace_fp = fopen("/dev/null", "w");
    fuzz_sandbox::enter({
        {"inc.tpl", "[+ tembrel5 template +]\nincluded [+ name +][+ DEFINE inc-macro +]m[+ ENDDEF +]\n"},
        {"marks.tpl", "{{ tembrel5 template }}\n{{ (string-upcase \"x\") }}{{ INCLUDE \"inc.tpl\" }}\n"},
        {"returns.tpl", "<: tembrel5 template :>\nr<: FOR y IN a b :><: RETURN :><: ENDFOR :>never\n"},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    if (!fuzz_sandbox::is_confined(text))
        return 0;
    FILE *fp = fopen("t.tpl", "w");
    if (fp == nullptr || fwrite(text.data(), 1, text.size(), fp) != text.size() || fclose(fp) != 0)
        abort();

    reset_engine();
    scribble_init();
    templ_t *tpl = nullptr;
    try {
        load_defs();
        processing_state = PROC_STATE_LOAD_TPL;
        tpl = tpl_load("t.tpl", nullptr);
        check(load_proc_table == &base_load_table);
        check_tpl(tpl);
        for (templ_t *named = named_tpls; named != nullptr; named = reinterpret_cast<templ_t *>(named->td_scan))
            check_tpl(named);
        processing_state = PROC_STATE_EMITTING;
        process_tpl(tpl);
    } catch (const tb_fatal_error &) {
        load_proc_table = &base_load_table;
    } catch (const tb_scheme_error &) {
    } catch (const tb_exit_request &) {
    } catch (const tb_abandon_pass &) {
    }
    try {
        out_close_all(false);
    } catch (...) {
    }
    release_failed_includes();
    if (tpl != nullptr)
        tpl_unload(tpl);
    release_templates();
    last_scm_cmd = nullptr;
    reset_def_tree();
    scribble_deinit();
    fuzz_sandbox::tidy();
    return 0;
}
