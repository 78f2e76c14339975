// Option state: setting it up from the table, finding a row by name or
// flag, and applying one occurrence of an option. Private to libcarvex.
#ifndef CARVEX_STATE_H
#define CARVEX_STATE_H

#include <optional>
#include <string_view>

#include "carvex.h"

// Size the state to the table and apply the defaults, once per record.
void cx_init(cx_options_t *opts);

// The state an option has before anything sets it (the defaults).
cx_opt_state_t cx_initial_state(const cx_desc_t &od);

// Store one occurrence of row index and run its procedure. False (message
// written, state unchanged) when refused.
bool cx_apply(cx_options_t *opts, int index, bool disabled, const char *arg, cx_origin_t origin);

// Row of a long name, a disable name or an unambiguous abbreviation of
// either; -1 after a message when there is none. *disabled tells which form.
// Messages show the name after shown_prefix ("--" as the user wrote it).
int cx_find_name(cx_options_t *opts, std::string_view name, bool *disabled, const char *shown_prefix = "");

// Row of a single-character flag, -1 when there is none.
int cx_find_flag(const cx_options_t *opts, char flag);

// Whether an option counts as given for conflicts and requirements.
bool cx_given(const cx_options_t *opts, int index);

// A row that is an option (not a heading).
bool cx_is_option_row(const cx_desc_t &od);

// A rule of counts and combinations that the options as given break: row
// rf_row appears too few times, or is given with row rf_other that it
// conflicts with, or without row rf_other that it needs.
struct cx_rule_fault_t {
    enum kind_t { TOO_FEW, CONFLICT, MISSING } rf_kind;
    int rf_row;
    int rf_other;
};

// The first such fault, rows in table order; none when every rule holds.
std::optional<cx_rule_fault_t> cx_first_rule_fault(const cx_options_t *opts);

#endif
