// The definitions grammar's vocabulary: the lexer's token codes, which are
// the parser's events, the parser's states, and their printable names.
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_DEFGRAMMAR_H
#define TMBR5_DEFGRAMMAR_H

// Parser states; the names printed in the invalid-transition report are
// dp_state_names, indexed by state.
enum te_dp_state {
    DP_ST_INIT,        // expecting the header keyword
    DP_ST_NEED_DEF,    // after TEMBREL; expecting DEFINITIONS
    DP_ST_NEED_TPL,    // expecting the template name
    DP_ST_NEED_SEMI,   // expecting the ";" ending the header
    DP_ST_NEED_NAME,   // expecting a name, "}", a header or the end
    DP_ST_HAVE_NAME,   // after a name; expecting ";", "=" or "["
    DP_ST_NEED_VALUE,  // expecting a value
    DP_ST_NEED_IDX,    // after "["; expecting the index
    DP_ST_NEED_CBKT,   // expecting "]"
    DP_ST_INDX_NAME,   // after name[index]; expecting ";" or "="
    DP_ST_HAVE_VALUE,  // after a value; expecting ";" or ","
    DP_ST_INVALID,     // error; the machine stops
    DP_ST_DONE         // end of input reached; the machine stops
};

// The lexer's token codes, the machine's events; printable names are
// dp_event_names, indexed by event.
enum te_dp_event {
    DP_EV_TEMBREL,
    DP_EV_DEFINITIONS,
    DP_EV_END,
    DP_EV_VAR_NAME,
    DP_EV_OTHER_NAME,
    DP_EV_STRING,
    DP_EV_HERE_STRING,
    DP_EV_DELETE_ENT,
    DP_EV_NUMBER,
    DP_EV_LIT_SEMI,
    DP_EV_LIT_EQ,
    DP_EV_LIT_COMMA,
    DP_EV_LIT_O_BRACE,
    DP_EV_LIT_C_BRACE,
    DP_EV_LIT_OPEN_BKT,
    DP_EV_LIT_CLOSE_BKT,
    DP_EV_INVALID
};

constexpr int DP_STATE_CT = DP_ST_INVALID;    // states with transitions
constexpr int DP_EVENT_CT = DP_EV_INVALID;    // events with transitions

extern const char *const dp_state_names[DP_STATE_CT];
extern const char *const dp_event_names[DP_EVENT_CT + 1];

// Printable name of a state or event; "** OUT-OF-RANGE **" outside the tables.
const char *dp_state_name(int state);
const char *dp_event_name(int event);

#endif
