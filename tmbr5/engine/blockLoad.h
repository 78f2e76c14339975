// What every block macro's loader uses: its own loader table derived from
// the base one and put in force for its body, scoped loader-time values,
// the body's parse with the nesting limit, and the fatal error at a macro.
//
// Layer: engine (what it owns and may use: engine/tpProcess.h).
#ifndef TMBR5_BLOCKLOAD_H
#define TMBR5_BLOCKLOAD_H

#include <initializer_list>
#include <string>
#include <utility>

#include "template/functions.h"

// A copy of the base loader table (kind_loaders) with the given loaders changed; block loaders
// build theirs once, in a function-local static.
load_proc_table_t derive_load_table(std::initializer_list<std::pair<mac_func_t, load_proc_p_t>> changes);

// Gives the loader-time static `var` the value `value` for the scope's
// lifetime; the previous value comes back on every way out, an abnormal end
// included, so that nested blocks load with their own.
template <typename T>
class value_scope {
public:
    value_scope(T &var, const T &value) : var_(var), saved_(var) { var_ = value; }
    ~value_scope() { var_ = saved_; }
    value_scope(const value_scope &) = delete;
    value_scope &operator=(const value_scope &) = delete;

private:
    T &var_;
    T saved_;
};

// Makes `table` the loader table in force for its lifetime.
class load_table_scope : value_scope<const load_proc_table_t *> {
public:
    explicit load_table_scope(const load_proc_table_t &table) : value_scope(load_proc_table, &table) {}
};

// The index of `mac` in the macro array of `tpl`.
inline int index_of(const templ_t *tpl, const macro_t *mac) { return static_cast<int>(mac - tpl->td_macros); }

// Block macros may nest this deep in a template. Loading and running a
// block recurses, so a limit no real template reaches keeps a hostile one
// from overflowing the stack (a 1 MiB stack takes about three times as many).
constexpr int MAX_BLOCK_DEPTH = 1000;

// Parse the body of the block macro `mac` from the next record up to its
// end keyword (whose loader, in the table in force, ends the body). Ends
// the run with `missing` at the block macro's line when the template ends
// first, or with the limit when blocks nest deeper than MAX_BLOCK_DEPTH.
// Returns the slot after the body.
macro_t *load_block_body(templ_t *tpl, macro_t *mac, macro_t *first, const char **scan,
                         const char *missing);

// Report `msg` as a fatal error at `mac` of `tpl` and end the run.
[[noreturn]] void abend_at_macro(templ_t *tpl, macro_t *mac, const char *msg);
[[noreturn]] inline void abend_at_macro(templ_t *tpl, macro_t *mac, const std::string &msg)
{
    abend_at_macro(tpl, mac, msg.c_str());
}

#endif
