// The template header: markers, identifying words, suffixes and formats,
// "#" lines, editor modes, and every failure the header reports.
#include "template/loadPseudo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/tpProcess.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "test_support.h"

namespace {

using namespace tpl_test;

// "suffix" or "suffix=format" for each recorded output specification.
std::vector<std::string> specs()
{
    // Keeps the order of the list, so the comparisons below also check that suffixes are recorded
    // in the order written.
    std::vector<std::string> out;
    for (const out_spec_t *os = output_specs; os != nullptr; os = os->os_next)
        out.push_back(std::string(os->os_sfx) + "=" + os->os_file_fmt);
    return out;
}

// load_pseudo_mac returns the start of the body and leaves the rest of its results in globals: the
// two markers, the line number and the list of output specifications. Tests that parse several
// independent headers therefore reset the engine between them.
class Header : public testing::Test {
protected:
    void SetUp() override
    {
        reset_engine();
        // The state decides whether suffixes are recorded, so it has to be set again after each
        // reset.
        processing_state = PROC_STATE_LOAD_TPL;
    }
    void TearDown() override { release_engine(); }

    // The body text after the header.
    std::string body(const char *text) { return load_pseudo_mac(text, "h.tpl"); }
};

TEST_F(Header, MarkersSuffixesAndBodyStart)
{
    struct row {
        const char *text;
        const char *start, *end;
        std::vector<std::string> specs;
        const char *body;
        int line;
    };
    // One newline right after the end marker belongs to the header: "+]\n\nB" leaves "\nB", and
    // the line count has moved on by one. A bare suffix that starts with a letter or an underscore
    // gets a dot, so h becomes "%s.%s"; ".h" and "9z" are joined directly with "%s%s".
    const std::vector<row> rows = {
        {"[+ tembrel5 template h c +]\nbody", "[+", "+]", {"h=%s.%s", "c=%s.%s"}, "body", 2},
        {"[+ TEMBREL5 Template +]\nX", "[+", "+]", {}, "X", 2},
        {"{{ tembrel5 template .h _x 9z }}\n", "{{", "}}", {".h=%s%s", "_x=%s.%s", "9z=%s%s"}, "", 2},
        {"[+ tembrel5 template h=%s-header.h +]\n", "[+", "+]", {"h=%s-header.h"}, "", 2},
        // The end marker written right before the first start marker.
        {"[+ tembrel5 template +][+ a +]", "[+", "+]", {}, "[+ a +]", 1},
        // Text after the end marker on its line starts the body.
        {"[+ tembrel5 template +] tail\nnext", "[+", "+]", {}, "tail\nnext", 1},
        {"[+ -*- mode: text -*- tembrel5\ntemplate\n# a comment\n c +]\n\nB", "[+", "+]",
         {"c=%s.%s"}, "\nB", 5},
        {"<: tembrel5 template -*- x -*- :>\nb", "<:", ":>", {}, "b", 2},
    };
    for (const row &r : rows) {
        reset_engine();
        processing_state = PROC_STATE_LOAD_TPL;
        EXPECT_EQ(body(r.text), r.body) << r.text;
        EXPECT_STREQ(st_mac_mark, r.start) << r.text;
        EXPECT_STREQ(end_mac_mark, r.end) << r.text;
        EXPECT_EQ(st_mac_len, static_cast<int>(std::strlen(r.start)));
        EXPECT_EQ(specs(), r.specs) << r.text;
        EXPECT_EQ(tpl_line, r.line) << r.text;
    }
}

TEST_F(Header, Failures)
{
    struct row {
        const char *text;
        const char *expect;
    };
    // Neither marker may contain the other, or a search for one could stop inside the other. A
    // format may hold two %s, so with three of them the message quotes the third. A "#" line has
    // to end in a newline, even when it is the last text.
    const std::vector<row> rows = {
        {"tembrel5 template +]\n", "bad template marker in h.tpl on line 1:\n\tneed start marker"},
        {"[+ template +]\n", "need tembrel5 marker"},
        {"[+ tembrel5 +]\n", "need template marker"},
        {"[+ tembrel5 template\n\n c=%s.c", "Invalid template file: h.tpl"},
        {"[+ tembrel5 template h\ntembrel5 +]\n",
         "bad template marker in h.tpl on line 2:\n\tneed end marker"},
        {"[[[[[[[[ tembrel5 template ]]\n", "start/end macro mark too long"},
        {"[+ tembrel5 template ]]]]]]]]\n", "start/end macro mark too long"},
        {"[+ tembrel5 template -*- x\n -*- +]\n", "invalid edit mode marker"},
        {"[+ tembrel5 template [+[ \n", "start marker contained in end marker"},
        {"[+[ tembrel5 template +[\n", "end marker contained in start marker"},
        {"[+ tembrel5 template\n# no newline", "Invalid template file\n"},
        {"[+ tembrel5 template h= +]\n", "Empty suffix format"},
        {"[+ tembrel5 template h=%d.h +]\n", "invalid chars in suffix format:  %d.h"},
        {"[+ tembrel5 template h=%s%s%s +]\n", "invalid chars in suffix format:  %s\n"},
        {"", "Invalid template file: h.tpl"},
    };
    for (const row &r : rows) {
        reset_engine();
        processing_state = PROC_STATE_LOAD_TPL;
        std::string msg = fatal_message([&] { body(r.text); });
        // A substring search, since many rows give only the telling part of the message.
        EXPECT_NE(msg.find(r.expect), std::string::npos) << r.text << "\n--- got:\n" << msg;
    }
}

TEST_F(Header, InvalidTransitionNamesStateAndEvent)
{
    // The start marker has been read and "tembrel5" is due, so the word "template" is an event
    // that this state does not accept.
    std::string msg = fatal_message([&] { body("[+ template +]\n"); });
    EXPECT_NE(msg.find("FSM Error:  in state 1 (st_mark), event 4 (template) is invalid\n"),
              std::string::npos)
        << msg;
    testing::internal::CaptureStderr();
    // Called directly with a state past the last one, to show that the name lookup answers with a
    // fixed text for it.
    pm_invalid_transition(static_cast<te_pm_state>(9), static_cast<te_pm_event>(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "FSM Error:  in state 9 (** OUT-OF-RANGE **), event 1 (marker) is invalid\n");
}

TEST_F(Header, SuffixFormatsAcceptPercentPairsAndUpToTwoStrings)
{
    // "%%" is a literal percent sign and does not count towards the two strings. A format without
    // any %s is accepted too and names a fixed file.
    body("[+ tembrel5 template a=x%%y b=%s c=out/%s-%s.c d=fixed.txt +]\n");
    EXPECT_EQ(specs(), (std::vector<std::string>{"a=x%%y", "b=%s", "c=out/%s-%s.c",
                                                 "d=fixed.txt"}));
}

TEST_F(Header, SuffixesRecordedOnlyForTheMainTemplate)
{
    processing_state = PROC_STATE_EMITTING;  // an included template
    body("[+ tembrel5 template h c +]\n");
    EXPECT_TRUE(specs().empty());

    // select-suffix replaces the header's list.
    processing_state = PROC_STATE_OPTIONS;
    tembrelOptions.ox_state[OPT_IDX_SELECT_SUFFIX].ov_count = 1;
    // Recorded in the options state, before the header is read, as a command line would do it. The
    // header's h and c must then leave the list as it is.
    do_suffix("x=%s.ext", nullptr, -1);
    processing_state = PROC_STATE_LOAD_TPL;
    body("[+ tembrel5 template h c +]\n");
    EXPECT_EQ(specs(), std::vector<std::string>{"x=%s.ext"});
}

TEST_F(Header, HashBangLineNamesAnExecutableShell)
{
    const char *saved_shell = getenv("SHELL");
    // A copy, because the pointer from getenv need not stay valid once SHELL is changed.
    std::string keep = saved_shell != nullptr ? saved_shell : "";
    const char *saved_program = shell_program;
    body("[+ tembrel5 template\n#!/no/such/shell\n+]\n");
    // A path that cannot be executed leaves SHELL as it was.
    EXPECT_STREQ(getenv("SHELL"), saved_shell);
    // Blanks before "#!" are allowed, and the argument after the path is dropped: the three checks
    // below expect "/bin/sh" alone.
    body("[+ tembrel5 template\n  #!/bin/sh -e\n+]\n");
    EXPECT_STREQ(getenv("SHELL"), "/bin/sh");
    EXPECT_STREQ(shell_program, "/bin/sh");
    EXPECT_STREQ(server_args[0], "/bin/sh");
    // The environment and the shell settings outlive the fixture, so they are put back by hand.
    setenv("SHELL", keep.c_str(), 1);
    server_args[0] = nullptr;
    shell_program = saved_program;
}

TEST_F(Header, SchemeRunsAtTheHeaderLineAndBuildsFormats)
{
    // Header expressions are evaluated while the header is parsed, so Scheme has to be up before
    // that.
    boot_scheme_for_tests();
    // The definition runs before the suffixes behind it are read, which lets c use sfx-fmt. The
    // value of an expression after "=" becomes the format: the four pieces for h join to
    // "%s/%s.hh".
    body("[+ tembrel5 template\n(define sfx-fmt \"%s-gen.c\")\n c=(string-append sfx-fmt)"
         " h=(string-append \"%s\" \"/\" \"%s\" \".hh\") +]\n");
    EXPECT_EQ(specs(), (std::vector<std::string>{"c=%s-gen.c", "h=%s/%s.hh"}));
    EXPECT_EQ(tpl_line, 4);

    struct row {
        const char *text;
        const char *expect;
    };
    // A computed format passes the same checks as a written one; for "%s.h x" the message quotes
    // the text from the blank on. The last row shows that a Scheme error carries the line of its
    // expression within the header.
    const std::vector<row> rows = {
        {"[+ tembrel5 template h=(string-append \"\") +]\n", "Empty suffix format"},
        {"[+ tembrel5 template h=(string-append \"%s.h x\") +]\n",
         "invalid chars in suffix format:   x"},
        {"[+ tembrel5 template\n\n(error \"boom\") +]\n", "h.tpl line 3"},
    };
    for (const row &r : rows) {
        reset_engine();
        processing_state = PROC_STATE_LOAD_TPL;
        std::string msg;
        testing::internal::CaptureStderr();
        try {
            body(r.text);
        } catch (const tb_fatal_error &) {
        } catch (const tb_scheme_error &err) {
            msg = err.message;
        }
        // A fatal error prints to stderr while a Scheme error carries its text, so both are joined
        // and one search serves either kind.
        msg += testing::internal::GetCapturedStderr();
        EXPECT_NE(msg.find(r.expect), std::string::npos) << r.text << "\n--- got:\n" << msg;
    }
}

}  // namespace
