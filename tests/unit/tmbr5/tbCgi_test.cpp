// Form data translated into definitions text, read back by the definitions
// parser; malformed forms; the translation machine's room; and reading the
// form of GET and POST requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "carvex.h"
#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "defs/tbCgi.h"
#include "run/tembrel.h"

namespace {

const std::string HDR = "Tembrel Definitions cgi;\n";

std::string translate(const std::string &form) { return parseInput(form.data(), form.size()); }

// The fatal report of `body`, or "(no error)".
template <typename Body>
std::string fatal_report(Body body)
{
    // Standard error is captured before the body runs, because the report is printed on the way to
    // the exception.
    testing::internal::CaptureStderr();
    try {
        body();
    } catch (const tb_fatal_error &) {
        return testing::internal::GetCapturedStderr();
    }
    // The capture has to be ended here as well, since the framework allows only one at a time and
    // the next call would fail.
    testing::internal::GetCapturedStderr();
    return "(no error)";
}

// ------------------------------------------------------------ translation

struct text_case {
    const char *what;
    const char *form;
    const char *defs;  // after the header line
};

// The translation writes each value between apostrophes. An apostrophe gets one backslash, while a
// backslash becomes four, so %27%5C%5c turns into one escaped apostrophe and eight backslashes.
// Only the first equal sign separates name and value, and an escape yields plain data: %2B stays a
// plus where a raw plus becomes a space.
const text_case text_cases[] = {
    {"two fields, plus as space", "name=John+Smith&age=42", "name='John Smith';\nage='42';\n"},
    {"shortest field", "a=", "a='';\n"},
    {"short field and value", "a=b", "a='b';\n"},
    {"empty value between fields", "a=&b=2", "a='';\nb='2';\n"},
    {"digits and underscore in a name", "x_1Y=v", "x_1Y='v';\n"},
    {"equal signs inside a value", "q=a=b", "q='a=b';\n"},
    {"escapes, either letter case", "p=%41%2f%2F%7e", "p='A//~';\n"},
    {"escaped apostrophe and backslash", "v=%27%5C%5c", "v='\\'\\\\\\\\';\n"},
    {"raw apostrophe and backslash", "v=it's\\", "v='it\\'s\\\\';\n"},
    {"hash needs no backslash", "v=%23x#y", "v='#x#y';\n"},
    {"escaped plus and ampersand stay", "v=1%2B1%26", "v='1+1&';\n"},
    {"bytes above ASCII pass", "v=%C3%A9\xC3\xA9", "v='\xC3\xA9\xC3\xA9';\n"},
    {"repeated field", "c=1&c=2", "c='1';\nc='2';\n"},
};

// Lets the framework show a failing case by its description instead of its raw bytes.
void PrintTo(const text_case &c, std::ostream *os) { *os << c.what; }

class CgiText : public ::testing::TestWithParam<text_case> {};

TEST_P(CgiText, DefinitionsText)
{
    EXPECT_EQ(translate(GetParam().form), HDR + GetParam().defs);
}

INSTANTIATE_TEST_SUITE_P(Forms, CgiText, ::testing::ValuesIn(text_cases));

// Every value must come back from the definitions parser byte for byte, and
// nothing in a value may start another definition, a directive or a
// computed value.
class CgiReadBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        option_strequate("_-^");
        // A translated form leaves the template name set to "cgi", as the twin test below shows,
        // so it is cleared before and after each test.
        tpl_fname = nullptr;
    }
    void TearDown() override
    {
        reset_def_tree();
        tpl_fname = nullptr;
    }

    // name=value pairs of the parsed tree, in order.
    static std::vector<std::string> parsed(const std::string &form)
    {
        // HostileValuesStayValues calls this once per row, and definitions of the former row must
        // not appear in the next result.
        reset_def_tree();
        std::string defs = translate(form);
        // The scan context is given the address and length of this text, so defs stays alive until
        // the parser is done.
        base_ctx = cctx = new_scan_ctx("@@ CGI Definitions @@", defs.data(), defs.size(), 1);
        EXPECT_EQ(dp_run_fsm(), DP_ST_DONE);
        std::vector<std::string> got;
        // de_next leads to the next name and de_twin to further values of the same name, so equal
        // names come out side by side. An entry that is not plain text is marked, which fails the
        // comparison.
        for (const def_ent_t *head = root_def_ctx.dcx_defent; head != nullptr; head = head->de_next)
            for (const def_ent_t *de = head; de != nullptr; de = de->de_twin)
                got.push_back(std::string(de->de_name) + "=" +
                              (de->de_type == VALTYP_TEXT ? de->de_val.dvu_text : "<not text>"));
        return got;
    }
};

TEST_F(CgiReadBack, HostileValuesStayValues)
{
    // These values would change the definitions if their quoting broke. In the first row a bare
    // apostrophe would end v and begin a definition of w; others try include and shell directives,
    // backquotes, Scheme expressions and comments. Each has to come back as a single text value of
    // v.
    struct {
        const char *form;
        const char *value;
    } const cases[] = {
        {"v=x';w='y", "x';w='y"},
        {"v=x%27;w=%27y", "x';w='y"},
        {"v=a\\'b", "a\\'b"},
        {"v=%5C%27%5C", "\\'\\"},
        {"v=tail\\", "tail\\"},
        {"v=%0A%23include+%2Fetc%2Fpasswd%0A", "\n#include /etc/passwd\n"},
        {"v=%23shell%0Aecho+x%0A%23endshell", "#shell\necho x\n#endshell"},
        {"v=`id`", "`id`"},
        {"v=(exit+3)", "(exit 3)"},
        {"v=\\'((w+.+\"x\"))", "\\'((w . \"x\"))"},
        {"v=$(<+/etc/passwd+)", "$(< /etc/passwd )"},
        {"v=\"q\"+'r'", "\"q\" 'r'"},
        {"v=a%0D%0Ab", "a\r\nb"},
        {"v=/*+x+*/", "/* x */"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsed(c.form), (std::vector<std::string>{std::string("v=") + c.value})) << c.form;
}

TEST_F(CgiReadBack, FieldsInFormOrderAsTwins)
{
    // Name and name are the same definition, stored in lower case. The second one joins the first
    // as a twin, so both come before age although the form has age between them.
    EXPECT_EQ(parsed("Name=John+Smith&age=42&name=x"),
              (std::vector<std::string>{"name=John Smith", "name=x", "age=42"}));
    EXPECT_STREQ(tpl_fname, "cgi");
}

// ------------------------------------------------------------ bad forms

struct bad_case {
    const char *what;
    // A string_view carries its own length, which the row with a raw NUL needs: a plain C string
    // would end at "a=x".
    std::string_view form;
    const char *state_event;  // of "FSM Error:  in state %d (%s), event %d (%s)"
};

// The state tells how far the machine got. An ampersand leads back to the initial state, where the
// end of the form is not allowed, so "a=1&" fails just as the empty form does. Escapes that are
// cut short, not hexadecimal or equal to NUL turn into the invalid event.
const bad_case bad_cases[] = {
    {"empty form", "", "0 (init), event 7 (end)"},
    {"trailing ampersand", "a=1&", "0 (init), event 7 (end)"},
    {"name starting with a digit", "9a=1", "0 (init), event 1 (name_char)"},
    {"name starting with an underscore", "_a=1", "0 (init), event 1 (name_char)"},
    {"value without a name", "=1", "0 (init), event 2 (=)"},
    {"field without an equal sign", "a&b=1", "1 (name), event 6 (&)"},
    {"name ending the form", "abc", "1 (name), event 7 (end)"},
    {"escape in a name", "a%41=1", "1 (name), event 4 (%)"},
    {"plus in a name", "a+b=1", "1 (name), event 3 (+)"},
    {"dot in a name", "a.b=1", "1 (name), event 5 (other)"},
    {"escape without digits", "a=%", "2 (value), event 8 (invalid)"},
    {"escape with one digit", "a=%4", "2 (value), event 8 (invalid)"},
    {"escape with a non-hex digit", "a=%4g&b=1", "2 (value), event 8 (invalid)"},
    {"escaped NUL", "a=%00", "2 (value), event 8 (invalid)"},
    {"raw NUL", std::string_view("a=x\0y", 5), "2 (value), event 8 (invalid)"},
};

void PrintTo(const bad_case &c, std::ostream *os) { *os << c.what; }

class CgiBadForm : public ::testing::TestWithParam<bad_case> {};

TEST_P(CgiBadForm, ParsingError)
{
    const bad_case &c = GetParam();
    EXPECT_EQ(fatal_report([&] { translate(std::string(c.form)); }),
              std::string("CGI parsing error:  FSM Error:  in state ") + c.state_event +
                  " is invalid\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, CgiBadForm, ::testing::ValuesIn(bad_cases));

TEST(CgiInvalidTransition, NamesOutOfRange)
{
    // CGI_ST_DONE has no printable name, and 9 lies past the last event; both must give the
    // placeholder text instead of a read beyond the name tables.
    EXPECT_EQ(fatal_report([] { cgi_invalid_transition(CGI_ST_DONE, CGI_EV_INVALID); }),
              "CGI parsing error:  FSM Error:  in state 4 (** OUT-OF-RANGE **), event 8 (invalid) "
              "is invalid\n");
    EXPECT_EQ(fatal_report([] { cgi_invalid_transition(CGI_ST_VALUE, static_cast<te_cgi_event>(9)); }),
              "CGI parsing error:  FSM Error:  in state 2 (value), event 9 (** OUT-OF-RANGE **) "
              "is invalid\n");
}

// ------------------------------------------------------------ room

// Runs the machine with `room` bytes in a buffer with guards behind it.
struct room_run {
    te_cgi_state state;
    std::string text;
    // Whether the bytes behind the permitted room are unchanged.
    bool guard_intact;
};

room_run run_with_room(const std::string &form, size_t room)
{
    // The machine is told of room bytes only; the 16 behind them hold a known character that a
    // write past the end would change.
    std::vector<char> buf(room + 16, '#');
    char *pos = buf.data();
    // The machine advances pos to the end of what it wrote, which is how the length of the text is
    // known below.
    te_cgi_state st = cgi_run_fsm(form.data(), form.size(), &pos, room);
    bool intact = true;
    for (size_t i = room; i < buf.size(); i++)
        intact = intact && buf[i] == '#';
    return {st, std::string(buf.data(), pos), intact};
}

TEST(CgiRoom, EnoughRoomTranslatesAll)
{
    // The form has 9 bytes, so the room is 22, while the result takes 15.
    room_run r = run_with_room("a=%27&b=c", 2 * 9 + 4);
    EXPECT_EQ(r.state, CGI_ST_DONE);
    EXPECT_EQ(r.text, "a='\\'';\nb='c';\n");
    EXPECT_TRUE(r.guard_intact);
}

TEST(CgiRoom, ExhaustedRoomStopsInsideTheBuffer)
{
    // The translation needs 49 bytes: 6 up to the opening apostrophe, 40 for the value and 3 to
    // close it. Neither room below is enough.
    const std::string form = "name=" + std::string(40, 'v');
    room_run large = run_with_room(form, 30);
    EXPECT_EQ(large.state, CGI_ST_INVALID);
    // The message replaces the partial translation. It is 23 bytes long, which fits in 30 but not
    // in 10, so the smaller run ends with no text at all.
    EXPECT_EQ(large.text, "output space exhausted\n");
    EXPECT_TRUE(large.guard_intact);

    room_run small = run_with_room(form, 10);
    EXPECT_EQ(small.state, CGI_ST_INVALID);
    EXPECT_EQ(small.text, "");
    EXPECT_TRUE(small.guard_intact);
}

TEST(CgiRoom, WorstCaseFormsFitTheirTranslation)
{
    // Every byte a field end, an escaped apostrophe or a one-letter field.
    for (const std::string &form : {std::string("a="), std::string("a=&b=&c="),
                                    std::string("v=''''''"), std::string("v=%27%27%5C")}) {
        // These inputs grow the most for their length: the 8 bytes of "v=''''''" become 18. A
        // complete ending shows that the text was not cut off.
        std::string defs = translate(form);
        EXPECT_EQ(defs.substr(defs.size() - 3), "';\n") << form;
    }
}

// ------------------------------------------------------------ requests

class CgiRequest : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("QUERY_STRING");
        unsetenv("CONTENT_LENGTH");
        // Loading again after the variables are gone keeps values of this test out of cgi_vars for
        // later ones.
        load_cgi_vars();
    }

    static void set(const char *name, const char *value)
    {
        // Null means that the variable is absent, which the tests tell apart from an empty value.
        if (value == nullptr)
            unsetenv(name);
        else
            setenv(name, value, 1);
    }

    // The form of a request whose body on standard input is `body`.
    static std::string form(const char *method, const char *length, const char *query,
                            const std::string &body = "")
    {
        set("CONTENT_LENGTH", length);
        set("QUERY_STRING", query);
        // The table is a snapshot of the environment, so it has to be loaded after both variables
        // are set.
        load_cgi_vars();
        // A file rather than a pipe: a body larger than a pipe holds
        // could not be written before it is read.
        FILE *in = std::tmpfile();
        EXPECT_NE(in, nullptr);
        EXPECT_EQ(std::fwrite(body.data(), 1, body.size(), in), body.size());
        // read_cgi_form gets the descriptor and not the stream. The buffered bytes must be written
        // out and the position moved back to the start, or it would find no data.
        std::fflush(in);
        std::rewind(in);
        std::string got;
        try {
            got = read_cgi_form(method, fileno(in));
        } catch (...) {
            // The file is closed before the exception goes on to fatal_report, which needs it to
            // make its report.
            std::fclose(in);
            throw;
        }
        std::fclose(in);
        return got;
    }

    static std::string failure(const char *method, const char *length, const char *query,
                               const std::string &body = "")
    {
        return fatal_report([&] { form(method, length, query, body); });
    }
};

TEST_F(CgiRequest, VariablesFromTheEnvironment)
{
    set("QUERY_STRING", "a=1");
    set("CONTENT_LENGTH", nullptr);
    load_cgi_vars();
    EXPECT_STREQ(cgi_vars[QUERY_STRING_IDX].name, "QUERY_STRING");
    EXPECT_STREQ(cgi_vars[QUERY_STRING_IDX].value, "a=1");
    // An unset variable is stored as an empty string, not as null.
    EXPECT_STREQ(cgi_vars[CONTENT_LENGTH_IDX].value, "");
    EXPECT_STREQ(cgi_vars[HTTP_REFERER_IDX].name, "HTTP_REFERER");
}

TEST_F(CgiRequest, PostReadsExactlyTheContentLength)
{
    // The length decides, not the end of the data: 3 of the 7 bytes are taken. The query string is
    // ignored for POST, and the method may be in any letter case.
    EXPECT_EQ(form("POST", "3", "ignored=1", "a=1&b=2"), "a=1");
    EXPECT_EQ(form("post", "7", nullptr, "a=1&b=2"), "a=1&b=2");
    // Large enough that the form may need more than one read.
    const std::string big(200000, 'x');
    EXPECT_EQ(form("Post", "200000", nullptr, big), big);
}

TEST_F(CgiRequest, GetReadsTheQueryString)
{
    // For GET a length that is unset, empty or "0" means the whole query string, while a smaller
    // positive length cuts it: 3 leaves "a=1".
    EXPECT_EQ(form("GET", nullptr, "a=1&b=2"), "a=1&b=2");
    EXPECT_EQ(form("get", "", "a=1&b=2"), "a=1&b=2");
    EXPECT_EQ(form("GET", "0", "a=1&b=2"), "a=1&b=2");
    EXPECT_EQ(form("GET", "3", "a=1&b=2"), "a=1");
    EXPECT_EQ(form("GET", nullptr, nullptr), "");
}

TEST_F(CgiRequest, BadRequestsAreReported)
{
    // A length must consist of decimal digits alone, so a sign, a leading blank, a 0x prefix or
    // trailing letters are refused. The value 18446744073709551616 is 2 to the power of 64, one
    // more than 64 bits hold. A body shorter than its stated length is an error, and so is a GET
    // length beyond the query string.
    struct {
        const char *method;
        const char *length;
        const char *query;
        const char *body;
        const char *report;
    } const cases[] = {
        {"PUT", "3", "a=1", "a=1", "invalid CGI request method: ''PUT''\n"},
        {"", nullptr, "a=1", "", "invalid CGI request method: ''''\n"},
        {"POST", nullptr, nullptr, "a=1", "No CGI data were received\n"},
        {"POST", "0", nullptr, "a=1", "No CGI data were received\n"},
        {"POST", "5", nullptr, "a=1",
         "fserr 61: cannot read CGI text:  No data available\n"},
        {"POST", "-3", nullptr, "a=1", "invalid CGI content length: ''-3''\n"},
        {"POST", "3x", nullptr, "a=1", "invalid CGI content length: ''3x''\n"},
        {"POST", "0x3", nullptr, "a=1", "invalid CGI content length: ''0x3''\n"},
        {"POST", " 3", nullptr, "a=1", "invalid CGI content length: '' 3''\n"},
        {"POST", "18446744073709551616", nullptr, "a=1",
         "invalid CGI content length: ''18446744073709551616''\n"},
        {"GET", "abc", "a=1", "", "invalid CGI content length: ''abc''\n"},
        {"GET", "9", "a=1", "", "CGI content length 9 exceeds the 3 bytes of the query string\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(failure(c.method, c.length, c.query, c.body), c.report)
            << c.method << " " << (c.length ? c.length : "(unset)");
}

TEST_F(CgiRequest, HugeContentLengthWithLittleDataEndsAtTheData)
{
    // The stated length is far beyond the three bytes present, and the outcome must be the
    // ordinary report of missing data, the same as for a length of 5.
    EXPECT_EQ(failure("POST", "1000000000000", nullptr, "a=1"),
              "fserr 61: cannot read CGI text:  No data available\n");
}

}  // namespace
