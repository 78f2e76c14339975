// CGI form input: diagnostics diverted to a temporary file, the form data
// of a GET or POST request read, and translated by a table-driven state
// machine into definitions text that the definitions parser reads.
#include "defs/tbCgi.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>

#include "defs/defTree.h"
#include "run/sigCleanup.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "tb-char-map.h"

const char *const cgi_state_names[CGI_STATE_CT] = {"init", "name", "value"};
const char *const cgi_event_names[CGI_EVENT_CT + 1] = {
    "alpha", "name_char", "=", "+", "%", "other", "&", "end", "invalid"};

cgi_name_value_t cgi_vars[NAME_CT] = {
    {"SERVER_SOFTWARE", ""}, {"SERVER_NAME", ""},    {"GATEWAY_INTERFACE", ""},
    {"SERVER_PROTOCOL", ""}, {"SERVER_PORT", ""},    {"REQUEST_METHOD", ""},
    {"PATH_INFO", ""},       {"PATH_TRANSLATED", ""}, {"SCRIPT_NAME", ""},
    {"QUERY_STRING", ""},    {"REMOTE_HOST", ""},    {"REMOTE_ADDR", ""},
    {"AUTH_TYPE", ""},       {"REMOTE_USER", ""},    {"REMOTE_IDENT", ""},
    {"CONTENT_TYPE", ""},    {"CONTENT_LENGTH", ""}, {"HTTP_ACCEPT", ""},
    {"HTTP_USER_AGENT", ""}, {"HTTP_REFERER", ""},
};
static_assert(std::size(cgi_vars) == NAME_CT);

namespace {

// ------------------------------------------------------ the state machine

struct cgi_cell_t {
    te_cgi_state next;
    te_cgi_trans trans;
};

constexpr cgi_cell_t BAD = {CGI_ST_INVALID, CGI_TR_INVALID};
constexpr cgi_cell_t IN_NAME = {CGI_ST_NAME, CGI_TR_STASH};
constexpr cgi_cell_t IN_VALUE = {CGI_ST_VALUE, CGI_TR_STASH};

// Rows by state, columns by event: alpha, name_char, =, +, %, other, &, end.
constexpr cgi_cell_t cgi_trans_table[CGI_STATE_CT][CGI_EVENT_CT] = {
    {IN_NAME, BAD, BAD, BAD, BAD, BAD, BAD, BAD},
    {IN_NAME, IN_NAME, {CGI_ST_VALUE, CGI_TR_NAME_EQUAL}, BAD, BAD, BAD, BAD, BAD},
    {IN_VALUE, IN_VALUE, IN_VALUE, IN_VALUE, {CGI_ST_VALUE, CGI_TR_VALUE_ESCAPE}, IN_VALUE,
     {CGI_ST_INIT, CGI_TR_SEPARATE}, {CGI_ST_DONE, CGI_TR_SEPARATE}},
};
static_assert(std::size(cgi_trans_table) == CGI_STATE_CT);
static_assert(std::size(cgi_trans_table[0]) == CGI_EVENT_CT);
static_assert(std::size(cgi_state_names) == CGI_STATE_CT);
static_assert(std::size(cgi_event_names) == CGI_EVENT_CT + 1);

// The most one step writes (the end of a definition) and the NUL after it.
constexpr size_t STEP_ROOM = 4;

const char out_of_room_text[] = "output space exhausted\n";

// A NUL byte would end the definitions text early: no form may carry one.
te_cgi_event cgi_event_of(char ch)
{
    if (tb_char_in_class(ch, TB_CLS_LETTER))
        return CGI_EV_ALPHA;
    if (tb_char_in_class(ch, TB_CLS_DECIMAL_DIGIT) || ch == '_')
        return CGI_EV_NAME_CHAR;
    switch (ch) {
    case '=': return CGI_EV_EQUAL;
    case '+': return CGI_EV_SPACE;
    case '%': return CGI_EV_ESCAPE;
    case '&': return CGI_EV_SEPARATOR;
    case '\0': return CGI_EV_INVALID;
    default: return CGI_EV_OTHER;
    }
}

int hex_digit_value(char ch)
{
    if (!tb_char_in_class(ch, TB_CLS_HEX_DIGIT))
        return -1;
    if (tb_char_in_class(ch, TB_CLS_DECIMAL_DIGIT))
        return ch - '0';
    return (ch | 0x20) - 'a' + 10;
}

// The byte of the escape at `digits` (the text after the "%"), or -1 when
// the escape is malformed or would put a NUL into the text.
int escaped_byte(const char *digits, size_t left)
{
    if (left < 2)
        return -1;
    int high = hex_digit_value(digits[0]);
    int low = hex_digit_value(digits[1]);
    if (high < 0 || low < 0 || (high | low) == 0)
        return -1;
    return high * 16 + low;
}

// Values are written between apostrophes; the definitions lexer reads a
// backslash before an apostrophe or a backslash as that character, and
// everything else literally.
char *put_value_byte(char *pos, char ch)
{
    if (ch == '\'' || ch == '\\')
        *pos++ = '\\';
    *pos++ = ch;
    return pos;
}

}  // namespace

[[noreturn]] void cgi_invalid_transition(te_cgi_state st, te_cgi_event evt)
{
    const char *st_name =
        st >= 0 && st < CGI_STATE_CT ? cgi_state_names[st] : "** OUT-OF-RANGE **";
    const char *evt_name =
        evt >= 0 && evt <= CGI_EVENT_CT ? cgi_event_names[evt] : "** OUT-OF-RANGE **";
    tb_abend_at(aprf_str("CGI parsing error:  FSM Error:  in state %d (%s), event %d (%s) is invalid\n",
                         static_cast<int>(st), st_name, static_cast<int>(evt), evt_name));
}

te_cgi_state cgi_run_fsm(const char *data, size_t len, char **out, size_t room)
{
    char *const start = *out;
    char *pos = start;
    te_cgi_state st = CGI_ST_INIT;
    while (st < CGI_STATE_CT) {
        if (static_cast<size_t>(pos - start) + STEP_ROOM > room) {
            pos = start;
            if (room > sizeof out_of_room_text) {
                std::memcpy(start, out_of_room_text, sizeof out_of_room_text - 1);
                pos += sizeof out_of_room_text - 1;
            }
            *pos = '\0';
            *out = pos;
            return CGI_ST_INVALID;
        }

        te_cgi_event evt = CGI_EV_END;
        char ch = '\0';
        if (len > 0) {
            ch = *data++;
            len--;
            evt = cgi_event_of(ch);
        }
        if (evt == CGI_EV_INVALID)
            cgi_invalid_transition(st, evt);
        const cgi_cell_t &cell = cgi_trans_table[st][evt];

        switch (cell.trans) {
        case CGI_TR_INVALID: cgi_invalid_transition(st, evt);
        case CGI_TR_STASH: pos = put_value_byte(pos, evt == CGI_EV_SPACE ? ' ' : ch); break;
        case CGI_TR_NAME_EQUAL:
            std::memcpy(pos, "='", 2);
            pos += 2;
            break;
        case CGI_TR_SEPARATE:
            std::memcpy(pos, "';\n", 3);
            pos += 3;
            break;
        case CGI_TR_VALUE_ESCAPE: {
            int byte = escaped_byte(data, len);
            if (byte < 0)
                cgi_invalid_transition(st, CGI_EV_INVALID);
            pos = put_value_byte(pos, static_cast<char>(byte));
            data += 2;
            len -= 2;
            break;
        }
        }
        st = cell.next;
    }
    *pos = '\0';
    *out = pos;
    return st;
}

std::string parseInput(const char *data, size_t len)
{
    static const char header[] = "Tembrel Definitions cgi;\n";
    constexpr size_t header_len = sizeof header - 1;
    // Two output bytes for each input byte, plus the end of the last
    // definition: the machine never runs out of room.
    const size_t room = 2 * len + STEP_ROOM;
    std::string text(header_len + room, '\0');
    std::memcpy(text.data(), header, header_len);
    char *pos = text.data() + header_len;
    cgi_run_fsm(data, len, &pos, room);
    text.resize(static_cast<size_t>(pos - text.data()));
    return text;
}

// ------------------------------------------------------------ the request

void load_cgi_vars()
{
    for (cgi_name_value_t &var : cgi_vars) {
        const char *value = std::getenv(var.name);
        var.value = value != nullptr ? value : "";
    }
}

namespace {

const char cgi_error_prefix[] = "Content-type: text/plain\n\nTembrel form processing error:\n";

// CONTENT_LENGTH in decimal, as servers send it; 0 when it is empty.
size_t content_length(const char *text)
{
    size_t len = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (!tb_char_in_class(*p, TB_CLS_DECIMAL_DIGIT) || len > (SIZE_MAX - 9) / 10)
            tb_abend_at(aprf_str("invalid CGI content length: ''%s''", text));
        len = len * 10 + static_cast<size_t>(*p - '0');
    }
    return len;
}

// Exactly `len` bytes, read in pieces so that a length larger than the data
// sent costs no more memory than the data.
std::string read_exactly(int fd, size_t len)
{
    constexpr size_t PIECE = 65536;
    std::string text;
    while (text.size() < len) {
        size_t have = text.size();
        size_t want = len - have < PIECE ? len - have : PIECE;
        text.resize(have + want);
        ssize_t got = read(fd, text.data() + have, want);
        if (got < 0 && errno == EINTR) {
            text.resize(have);
            continue;
        }
        if (got <= 0) {
            if (got == 0)
                errno = ENODATA;
            tb_fserr("read", "CGI text");
        }
        text.resize(have + static_cast<size_t>(got));
    }
    return text;
}

// Standard error becomes a new temporary file, recorded in cgi_stderr.
void divert_stderr()
{
    const char *dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0')
        dir = "/tmp";
    const std::string name_template = std::string(dir) + "/cgi-stderr-XXXXXX";
    std::string name = name_template;
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        tb_abend_at(aprf_str("mkstemp failed on `%s'", name_template.c_str()));
    std::fflush(stderr);
    if (dup2(fd, STDERR_FILENO) < 0) {
        int err = errno;
        close(fd);
        unlink(name.c_str());
        errno = err;
        tb_fserr("redirect standard error to", name.c_str());
    }
    close(fd);
    cgi_stderr = cx_strdup(name.c_str());
    // A caught signal removes it too (after copying it to the browser).
    signal_cleanup_add(cgi_stderr, false);
}

}  // namespace

void copy_cgi_diagnostics()
{
    off_t left = lseek(STDERR_FILENO, 0, SEEK_CUR);
    if (left <= 0 || lseek(STDERR_FILENO, 0, SEEK_SET) != 0)
        return;
    char buf[4096];
    while (left > 0) {
        ssize_t n = read(STDERR_FILENO, buf, left < off_t(sizeof buf) ? size_t(left) : sizeof buf);
        if (n <= 0)
            return;
        for (ssize_t done = 0; done < n;) {
            ssize_t put = write(STDOUT_FILENO, buf + done, size_t(n - done));
            if (put <= 0)
                return;
            done += put;
        }
        left -= n;
    }
}

std::string read_cgi_form(const char *method, int in_fd)
{
    if (strcasecmp(method, "POST") == 0) {
        size_t len = content_length(cgi_vars[CONTENT_LENGTH_IDX].value);
        if (len == 0)
            tb_abend_at("No CGI data were received");
        return read_exactly(in_fd, len);
    }
    if (strcasecmp(method, "GET") == 0) {
        std::string_view query = cgi_vars[QUERY_STRING_IDX].value;
        size_t len = content_length(cgi_vars[CONTENT_LENGTH_IDX].value);
        if (len == 0)
            return std::string(query);
        if (len > query.size())
            tb_abend_at(aprf_str("CGI content length %zu exceeds the %zu bytes of the query string",
                                 len, query.size()));
        return std::string(query.substr(0, len));
    }
    tb_abend_at(aprf_str("invalid CGI request method: ''%s''", method));
}

void loadCgi(const char *method)
{
    // Until the temporary file exists, reports go straight to the browser.
    std::fflush(stderr);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    oops_pfx = cgi_error_prefix;
    divert_stderr();

    load_cgi_vars();
    // The form arrives now, as definitions on standard input would.
    outfile_time = tb_now();
    std::string form = read_cgi_form(method, STDIN_FILENO);
    std::string defs = parseInput(form.data(), form.size());
    base_ctx = new_scan_ctx("@@ CGI Definitions @@", defs.data(), defs.size(), 1);
}
