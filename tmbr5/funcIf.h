// IF / ELIF / ELSE and WHILE, the truth of a condition, `set-writable`, and
// the loader-table helpers every block macro's loader uses.
#ifndef TMBR5_FUNCIF_H
#define TMBR5_FUNCIF_H

#include <libguile.h>

#include <initializer_list>
#include <utility>

#include "functions.h"

// A copy of base_load_table with the given loaders changed; block loaders
// build theirs once, in a function-local static.
load_proc_table_t derive_load_table(std::initializer_list<std::pair<mac_func_t, load_proc_p_t>> changes);

// Makes `table` the loader table in force for its lifetime; the previous
// one comes back on every way out, an abnormal end included.
class load_table_scope {
public:
    explicit load_table_scope(const load_proc_table_t &table) : saved_(load_proc_table)
    {
        load_proc_table = &table;
    }
    ~load_table_scope() { load_proc_table = saved_; }
    load_table_scope(const load_table_scope &) = delete;
    load_table_scope &operator=(const load_table_scope &) = delete;

private:
    const load_proc_table_t *saved_;
};

// Parse the body of the block macro `mac` from the next record up to its
// end keyword (whose loader, in the table in force, ends the body). Ends
// the run with `missing` at the block macro's line when the template ends
// first. Returns the slot after the body.
macro_t *load_block_body(templ_t *tpl, macro_t *mac, macro_t *first, const char **scan,
                         const char *missing);

// The truth of a condition's text: a leading run of decimal digits is true
// when it is not all zeros; "", "#f" (any case) and "f" ... "false" (any case,
// as far as the text goes, at most five letters) are false; the rest true.
bool text_is_true(const char *text);

// Evaluate the condition of the current macro (current_tpl, cur_macro).
int eval_true();

// Scheme: set-writable [flag].
SCM tb_scm_set_writable(SCM flag);

#endif
