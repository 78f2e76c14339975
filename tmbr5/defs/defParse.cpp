// The definitions parser: one transition table indexed by state and event,
// actions that build the tree, and a small driver.
#include "defs/defParse.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "defs/defLex.h"
#include "defs/defTree.h"
#include "run/opts.h"
#include "run/tembrel.h"

char *new_entry_name = nullptr;

int dp_invalid_transition(te_dp_state st, te_dp_event evt)
{
    fprintf(stderr, "FSM Error:  in state %d (%s), event %d (%s) is invalid\n", st,
            dp_state_name(st), evt, dp_event_name(evt));
    return 1;
}

namespace {

// An action gets the current state, the table's next state and the event,
// and returns the next state.
typedef te_dp_state dp_action_t(te_dp_state initial, te_dp_state maybe_next, te_dp_event evt);

struct transition {
    te_dp_state next_state;
    dp_action_t *trans_proc;
};

// An event read ahead by an action, given to the driver next.
bool have_pending_event = false;
te_dp_event pending_event = DP_EV_INVALID;

te_dp_event next_event()
{
    if (have_pending_event) {
        have_pending_event = false;
        return pending_event;
    }
    return yylex();
}

char empty_value[] = "";

void trace_ent(def_ent_t *de)
{
    if (tracing(TRACE_EXPRESSIONS))
        print_ent(de);
}

// ----------------------------------------------------------------- actions

te_dp_state dp_do_invalid(te_dp_state initial, te_dp_state, te_dp_event evt)
{
    dp_invalid_transition(initial, evt);
    yyerror("invalid transition");
}

te_dp_state dp_do_tpl_name(te_dp_state, te_dp_state maybe_next, te_dp_event)
{
    if (root_def_ctx.dcx_defent == nullptr) {
        begin_def_tree();
        if (!opt_override_tpl_given())
            tpl_fname = token_str;
    }
    return maybe_next;
}

te_dp_state dp_do_need_name_var_name(te_dp_state, te_dp_state maybe_next, te_dp_event)
{
    new_entry_name = token_str;
    return maybe_next;
}

te_dp_state dp_do_empty_val(te_dp_state initial, te_dp_state maybe_next, te_dp_event)
{
    if (initial != DP_ST_INDX_NAME)
        number_and_insert_ent(new_entry_name, nullptr);
    curr_ent->de_val.dvu_text = empty_value;
    curr_ent->de_type = VALTYP_TEXT;
    trace_ent(curr_ent);
    return maybe_next;
}

te_dp_state dp_do_have_name_lit_eq(te_dp_state, te_dp_state maybe_next, te_dp_event)
{
    number_and_insert_ent(new_entry_name, nullptr);
    return maybe_next;
}

te_dp_state dp_do_indexed_name(te_dp_state, te_dp_state maybe_next, te_dp_event)
{
    number_and_insert_ent(new_entry_name, token_str);
    return maybe_next;
}

te_dp_state dp_do_str_value(te_dp_state, te_dp_state maybe_next, te_dp_event evt)
{
    curr_ent->de_val.dvu_text = token_str;
    curr_ent->de_type = VALTYP_TEXT;
    if (evt == DP_EV_HERE_STRING)
        curr_ent->de_line++;
    trace_ent(curr_ent);
    return maybe_next;
}

te_dp_state dp_do_next_val(te_dp_state, te_dp_state maybe_next, te_dp_event)
{
    number_and_insert_ent(curr_ent->de_name, nullptr);
    return maybe_next;
}

te_dp_state dp_do_start_block(te_dp_state, te_dp_state maybe_next, te_dp_event)
{
    if (ent_stack_depth >= MAX_BLOCK_NESTING)
        yyerror(aprf_str("definition blocks nested more than %d deep", MAX_BLOCK_NESTING).c_str());
    curr_ent->de_type = VALTYP_BLOCK;
    curr_ent->de_val.dvu_entry = nullptr;
    trace_ent(curr_ent);
    push_open_block(curr_ent);
    curr_ent = nullptr;
    return maybe_next;
}

te_dp_state dp_do_end_block(te_dp_state, te_dp_state maybe_next, te_dp_event)
{
    if (ent_stack_depth < 1)
        yyerror("Too many close braces");
    curr_ent = close_open_block();
    return maybe_next;
}

// A "$(?" value whose file is missing removes its entry and ends the
// statement; a ";" right after it ends the same statement, as it does when
// the file exists, so it is consumed here.
te_dp_state dp_do_need_value_delete_ent(te_dp_state, te_dp_state maybe_next, te_dp_event)
{
    delete_ent(curr_ent);
    curr_ent = nullptr;
    te_dp_event evt = yylex();
    if (evt != DP_EV_LIT_SEMI) {
        pending_event = evt;
        have_pending_event = true;
    }
    return maybe_next;
}

te_dp_state dp_do_need_name_end(te_dp_state, te_dp_state maybe_next, te_dp_event)
{
    if (ent_stack_depth != 0)
        yyerror("definition blocks were left open");
    end_def_tree();
    return maybe_next;
}

// ------------------------------------------------------- transition table

struct listed_transition {
    te_dp_state state;
    te_dp_event event;
    te_dp_state next_state;
    dp_action_t *trans_proc;
};

// Every pair not listed goes to DP_ST_INVALID through dp_do_invalid.
constexpr listed_transition listed_transitions[] = {
    {DP_ST_INIT, DP_EV_TEMBREL, DP_ST_NEED_DEF, nullptr},
    {DP_ST_NEED_DEF, DP_EV_DEFINITIONS, DP_ST_NEED_TPL, nullptr},
    {DP_ST_NEED_TPL, DP_EV_VAR_NAME, DP_ST_NEED_SEMI, dp_do_tpl_name},
    {DP_ST_NEED_TPL, DP_EV_OTHER_NAME, DP_ST_NEED_SEMI, dp_do_tpl_name},
    {DP_ST_NEED_TPL, DP_EV_STRING, DP_ST_NEED_SEMI, dp_do_tpl_name},
    {DP_ST_NEED_SEMI, DP_EV_LIT_SEMI, DP_ST_NEED_NAME, nullptr},
    {DP_ST_NEED_NAME, DP_EV_TEMBREL, DP_ST_NEED_DEF, nullptr},
    {DP_ST_NEED_NAME, DP_EV_END, DP_ST_DONE, dp_do_need_name_end},
    {DP_ST_NEED_NAME, DP_EV_VAR_NAME, DP_ST_HAVE_NAME, dp_do_need_name_var_name},
    {DP_ST_NEED_NAME, DP_EV_LIT_C_BRACE, DP_ST_HAVE_VALUE, dp_do_end_block},
    {DP_ST_HAVE_NAME, DP_EV_LIT_SEMI, DP_ST_NEED_NAME, dp_do_empty_val},
    {DP_ST_HAVE_NAME, DP_EV_LIT_EQ, DP_ST_NEED_VALUE, dp_do_have_name_lit_eq},
    {DP_ST_HAVE_NAME, DP_EV_LIT_OPEN_BKT, DP_ST_NEED_IDX, nullptr},
    {DP_ST_NEED_VALUE, DP_EV_VAR_NAME, DP_ST_HAVE_VALUE, dp_do_str_value},
    {DP_ST_NEED_VALUE, DP_EV_OTHER_NAME, DP_ST_HAVE_VALUE, dp_do_str_value},
    {DP_ST_NEED_VALUE, DP_EV_STRING, DP_ST_HAVE_VALUE, dp_do_str_value},
    {DP_ST_NEED_VALUE, DP_EV_HERE_STRING, DP_ST_HAVE_VALUE, dp_do_str_value},
    {DP_ST_NEED_VALUE, DP_EV_DELETE_ENT, DP_ST_NEED_NAME, dp_do_need_value_delete_ent},
    {DP_ST_NEED_VALUE, DP_EV_NUMBER, DP_ST_HAVE_VALUE, dp_do_str_value},
    {DP_ST_NEED_VALUE, DP_EV_LIT_O_BRACE, DP_ST_NEED_NAME, dp_do_start_block},
    {DP_ST_NEED_IDX, DP_EV_VAR_NAME, DP_ST_NEED_CBKT, dp_do_indexed_name},
    {DP_ST_NEED_IDX, DP_EV_NUMBER, DP_ST_NEED_CBKT, dp_do_indexed_name},
    {DP_ST_NEED_CBKT, DP_EV_LIT_CLOSE_BKT, DP_ST_INDX_NAME, nullptr},
    {DP_ST_INDX_NAME, DP_EV_LIT_SEMI, DP_ST_NEED_NAME, dp_do_empty_val},
    {DP_ST_INDX_NAME, DP_EV_LIT_EQ, DP_ST_NEED_VALUE, nullptr},
    {DP_ST_HAVE_VALUE, DP_EV_LIT_SEMI, DP_ST_NEED_NAME, nullptr},
    {DP_ST_HAVE_VALUE, DP_EV_LIT_COMMA, DP_ST_NEED_VALUE, dp_do_next_val},
};

typedef std::array<std::array<transition, DP_EVENT_CT>, DP_STATE_CT> dp_table_t;

constexpr dp_table_t build_trans_table()
{
    dp_table_t table{};
    for (auto &row : table)
        for (auto &cell : row)
            cell = {DP_ST_INVALID, dp_do_invalid};
    for (const listed_transition &t : listed_transitions)
        table[t.state][t.event] = {t.next_state, t.trans_proc};
    return table;
}

constexpr dp_table_t dp_trans_table = build_trans_table();

}  // namespace

te_dp_state dp_run_fsm()
{
    te_dp_state state = DP_ST_INIT;
    have_pending_event = false;
    while (state < DP_ST_INVALID) {
        te_dp_event evt = next_event();
        te_dp_state next = DP_ST_INVALID;
        dp_action_t *proc = dp_do_invalid;
        if (evt < DP_EVENT_CT) {
            next = dp_trans_table[state][evt].next_state;
            proc = dp_trans_table[state][evt].trans_proc;
        }
        if (proc != nullptr)
            next = proc(state, next, evt);
        state = next;
    }
    return state;
}
