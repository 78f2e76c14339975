// The printable names of the definitions parser's states and events.
#include "defs/defGrammar.h"

#include <iterator>

// Entries must follow the order of te_dp_state, as the enumerator is the index.
const char *const dp_state_names[DP_STATE_CT] = {
    "init",     "need_def",  "need_tpl",  "need_semi", "need_name", "have_name",
    "need_value", "need_idx", "need_cbkt", "indx_name", "have_value"};
static_assert(std::size(dp_state_names) == DP_STATE_CT);

const char *const dp_event_names[DP_EVENT_CT + 1] = {
    "tembrel", "definitions", "End-Of-File", "var_name", "other_name", "string",
    "here_string", "delete_ent", "number", ";", "=", ",", "{", "}", "[", "]", "invalid"};
static_assert(std::size(dp_event_names) == DP_EVENT_CT + 1);

static const char out_of_range[] = "** OUT-OF-RANGE **";

const char *dp_state_name(int state)
{
    // DP_ST_INVALID and DP_ST_DONE lie past the table, so both print as out of range.
    return state >= 0 && state < DP_STATE_CT ? dp_state_names[state] : out_of_range;
}

const char *dp_event_name(int event)
{
    // The bound is inclusive, unlike the one for states, because DP_EV_INVALID has a name of its
    // own.
    return event >= 0 && event <= DP_EVENT_CT ? dp_event_names[event] : out_of_range;
}
