// The helpers of the block macros' loaders.
#include "engine/blockLoad.h"

#include "run/stackRoom.h"
#include "run/tembrel.h"
#include "template/tpParse.h"

namespace {

// Block macros whose bodies are being loaded right now.
int block_depth = 0;

}  // namespace

void abend_at_macro(templ_t *tpl, macro_t *mac, const char *msg)
{
    // The report is tied to a macro through these globals, so they are set before the run ends.
    current_tpl = tpl;
    cur_macro = mac;
    tb_abend_at(msg);
}

load_proc_table_t derive_load_table(std::initializer_list<std::pair<mac_func_t, load_proc_p_t>> changes)
{
    // Works on a copy, which leaves the base table as it was for other block kinds.
    load_proc_table_t table = *kind_loaders;
    for (const auto &[code, loader] : changes)
        table[code] = loader;
    return table;
}

macro_t *load_block_body(templ_t *tpl, macro_t *mac, macro_t *first, const char **scan,
                         const char *missing)
{
    // Tested before the depth is raised, so 1000 nested blocks load and the next one is fatal.
    if (block_depth >= MAX_BLOCK_DEPTH)
        abend_at_macro(tpl, mac, aprf_str("block macros nested more than %d deep", MAX_BLOCK_DEPTH).c_str());
    tb_check_stack_room();
    value_scope<int> deeper(block_depth, block_depth + 1);
    macro_t *slot = parse_tpl(first, scan);
    // The parser signals the end of the template with a null scan position.
    if (*scan == nullptr)
        abend_at_macro(tpl, mac, missing);
    return slot;
}
