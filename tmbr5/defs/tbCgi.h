// CGI form input: when tembrel runs as a CGI program, the submitted form
// becomes the definitions text, and every diagnostic of the run is collected
// in a temporary file that the final check sends to the browser.
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_TBCGI_H
#define TMBR5_TBCGI_H

#include <cstddef>
#include <string>

// States of the form translation machine; names in cgi_state_names.
enum te_cgi_state {
    CGI_ST_INIT,     // expecting the first letter of a field name
    CGI_ST_NAME,     // in a field name
    CGI_ST_VALUE,    // in a field value
    CGI_ST_INVALID,  // stopped: out of room
    CGI_ST_DONE      // the whole form translated
};

// Events: classes of the next form character; names in cgi_event_names.
enum te_cgi_event {
    CGI_EV_ALPHA,      // a letter
    CGI_EV_NAME_CHAR,  // a digit or "_"
    CGI_EV_EQUAL,      // "="
    CGI_EV_SPACE,      // "+", standing for a space
    CGI_EV_ESCAPE,     // "%"
    CGI_EV_OTHER,      // any other character
    CGI_EV_SEPARATOR,  // "&"
    CGI_EV_END,        // input exhausted
    CGI_EV_INVALID     // a character no form may carry
};

enum te_cgi_trans {
    CGI_TR_INVALID,
    CGI_TR_NAME_EQUAL,
    CGI_TR_SEPARATE,
    CGI_TR_STASH,
    CGI_TR_VALUE_ESCAPE
};

constexpr int CGI_STATE_CT = CGI_ST_INVALID;  // states with transitions
constexpr int CGI_EVENT_CT = CGI_EV_INVALID;  // events with transitions

extern const char *const cgi_state_names[CGI_STATE_CT];
extern const char *const cgi_event_names[CGI_EVENT_CT + 1];

// The CGI variables, in the order cgi_vars holds them.
enum cgi_var_idx_t {
    SERVER_SOFTWARE_IDX,
    SERVER_NAME_IDX,
    GATEWAY_INTERFACE_IDX,
    SERVER_PROTOCOL_IDX,
    SERVER_PORT_IDX,
    REQUEST_METHOD_IDX,
    PATH_INFO_IDX,
    PATH_TRANSLATED_IDX,
    SCRIPT_NAME_IDX,
    QUERY_STRING_IDX,
    REMOTE_HOST_IDX,
    REMOTE_ADDR_IDX,
    AUTH_TYPE_IDX,
    REMOTE_USER_IDX,
    REMOTE_IDENT_IDX,
    CONTENT_TYPE_IDX,
    CONTENT_LENGTH_IDX,
    HTTP_ACCEPT_IDX,
    HTTP_USER_AGENT_IDX,
    HTTP_REFERER_IDX,
    NAME_CT
};

struct cgi_name_value_t {
    const char *name;   // the environment variable
    const char *value;  // its value; "" when it is not set
};

extern cgi_name_value_t cgi_vars[NAME_CT];

// Send diagnostics to a temporary file, read the form of a request with
// this method and make base_ctx its definitions text. The caller then runs
// the definitions parser on base_ctx. Every failure is fatal.
void loadCgi(const char *method);

// Fill cgi_vars from the environment.
void load_cgi_vars();

// The form data of a request with this method, from cgi_vars and, for
// POST, `in_fd`: exactly CONTENT_LENGTH bytes.
std::string read_cgi_form(const char *method, int in_fd);

// The definitions text for `len` bytes of form data: the header line, then
// one definition per field. A malformed form is fatal.
std::string parseInput(const char *data, size_t len);

// Translate `len` bytes of form data into *out, writing at most `room`
// bytes including the terminating NUL; *out is left at that NUL. Returns
// CGI_ST_DONE, or CGI_ST_INVALID when the room ran out.
te_cgi_state cgi_run_fsm(const char *data, size_t len, char **out, size_t room);

// Copy the diagnostics collected so far (standard error, read back from
// its start) to standard output. System calls only: signal handlers use it.
void copy_cgi_diagnostics();

// Report an event that the state does not accept, as a CGI parsing error.
[[noreturn]] void cgi_invalid_transition(te_cgi_state st, te_cgi_event evt);

#endif
