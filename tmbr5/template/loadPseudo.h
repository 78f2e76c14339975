// The template header (pseudo-macro): start and end markers, the
// identifying words, output suffixes with their file-name formats, Scheme
// run before the body is parsed, editor mode settings and "#" lines.
//
// Layer: template (what it owns and may use: template/functions.h).
#ifndef TMBR5_LOADPSEUDO_H
#define TMBR5_LOADPSEUDO_H

// Markers of the template being loaded (at most 7 characters each).
extern char st_mac_mark[8];
extern char end_mac_mark[8];
extern int st_mac_len;
extern int end_mac_len;

// Line of the scan position in the template being loaded, 1 at the top.
extern int tpl_line;

enum te_pm_state {
    PM_ST_INIT,
    PM_ST_ST_MARK,
    PM_ST_TMBR,
    PM_ST_TEMPL,
    PM_ST_END_MARK,
    PM_ST_INVALID,
    PM_ST_DONE,
    PM_STATE_CT
};

enum te_pm_event {
    PM_EV_ED_MODE,
    PM_EV_MARKER,
    PM_EV_END_PSEUDO,
    PM_EV_TEMBREL,
    PM_EV_TEMPLATE,
    PM_EV_SUFFIX,
    PM_EV_SCHEME,
    PM_EV_INVALID,
    PM_EVENT_CT
};

enum te_pm_trans {
    PM_TR_INIT_MARKER,
    PM_TR_INVALID,
    PM_TR_NOOP,
    PM_TR_SKIP_ED_MODE,
    PM_TR_TEMPL_MARKER,
    PM_TR_TEMPL_SCHEME,
    PM_TR_TEMPL_SUFFIX
};

// Read the header at `text` of the template file `fname`; sets the markers
// and tpl_line and returns where the body begins. Errors are fatal.
const char *load_pseudo_mac(const char *text, const char *fname);

// The next header event at *scan in `state`.
te_pm_event next_pm_token(const char **scan, te_pm_state state, const char *fname);

// Copy a marker (1 to 7 punctuation characters) into dest; null when it is
// longer than 7.
const char *copy_mark(const char *scan, char dest[8], int *len);

// A suffix specification "SUFFIX" or "SUFFIX=FORMAT" at `text`, from the
// template `fname` at `line`, or from the command line when fname is null.
// Returns the position after it; appends an output specification when the
// suffix is to be produced.
const char *do_suffix(const char *text, const char *fname, int line);

// Print the "FSM Error" line for an invalid header transition.
void pm_invalid_transition(te_pm_state state, te_pm_event event);

#endif
