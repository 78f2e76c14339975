// libFuzzer harness for template loading: the header, the body parser and
// every macro loader. Any input either loads into a sound record or ends in
// a reported fatal error, never a crash or a write outside the record.
//
// Inputs holding "(" are skipped: Scheme in a header needs the interpreter,
// which a fuzzing process must not start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "carvex.h"
#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "template/functions.h"
#include "template/tpLoad.h"

namespace {

std::string template_path;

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    option_strequate("_-^");
    trace_fp = fopen("/dev/null", "w");
    char dir[] = "/tmp/tpl-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        abort();
    template_path = std::string(dir) + "/t.tpl";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('(') != std::string::npos)
        return 0;
    FILE *fp = fopen(template_path.c_str(), "w");
    if (fp == nullptr || fwrite(text.data(), 1, text.size(), fp) != text.size() || fclose(fp) != 0)
        abort();

    tembrelOptions.ox_state.assign(TEMBREL_OPT_COUNT, cx_opt_state_t{});
    processing_state = PROC_STATE_LOAD_TPL;
    current_tpl = nullptr;
    cur_macro = nullptr;
    scribble_init();
    try {
        templ_t *tpl = tpl_load(template_path.c_str(), nullptr);
        check(load_proc_table == &base_load_table);
        check_tpl(tpl);
        for (templ_t *named = named_tpls; named != nullptr; named = reinterpret_cast<templ_t *>(named->td_scan))
            check_tpl(named);
        tpl_unload(tpl);
    } catch (const tb_fatal_error &) {
        // A template that failed to load is not released: the run ends.
        load_proc_table = &base_load_table;
    }
    release_templates();
    scribble_deinit();
    return 0;
}
