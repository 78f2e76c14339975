// libFuzzer harness for the JSON definitions reader, mapping included: any
// input either loads into a sound tree whose names are definition names,
// or ends in a reported fatal error; never a crash, a hang or a read
// outside its buffer.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "carvex.h"
#include "defs/defJson.h"
#include "defs/defLoad.h"
#include "run/tembrel.h"
#include "tb-char-map.h"
#include "tree_check.h"

namespace {

void check_names(const def_ent_t *list)
{
    for (const def_ent_t *head = list; head != nullptr; head = head->de_next) {
        const char *name = head->de_name;
        check(*name != '\0' && !tb_char_in_class(*name, TB_CLS_DECIMAL_DIGIT));
        check(*spn_tb_char_map_chars(name, TB_CLS_DEF_NAME) == '\0');
        for (const def_ent_t *de = head; de != nullptr; de = de->de_twin)
            if (de->de_type == VALTYP_BLOCK)
                check_names(de->de_val.dvu_entry);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    option_strequate("_-^");
    trace_fp = fopen("/dev/null", "w");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    reset_def_tree();
    tpl_fname = "fuzz.tpl";
    base_ctx = cctx = new_scan_ctx("fuzz.json", text.data(), text.size(), 1);
    try {
        load_json_defs(base_ctx, text.size());
        check(ent_stack_depth == 0);
        check_list(root_def_ctx.dcx_defent, 0);
        check_names(root_def_ctx.dcx_defent);
    } catch (const tb_fatal_error &) {
    }
    return 0;
}
