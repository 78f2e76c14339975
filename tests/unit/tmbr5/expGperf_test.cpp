// Lookup programs built by make-gperf and queried by gperf through the
// server shell.
#include "library/expGperf.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "guile/expGuile.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "test_support.h"

namespace {

TEST(GperfName, OnlyCIdentifiers)
{
    // Digits are accepted except in first place. The empty name and the single high byte are
    // refused too.
    for (const char *ok : {"kw", "_x", "Dir_2", "a1"})
        EXPECT_TRUE(gperf_name_ok(ok)) << ok;
    for (const char *bad : {"", "1a", "a-b", "a b", "x;rm", "a$b", "a/b", "\xe9"})
        EXPECT_FALSE(gperf_name_ok(bad)) << bad;
}

std::string eval_text(const char *expr)
{
    // A key that is not found yields a value that is no string, which is shown as "(no text)" so
    // that hits and misses fit in one table.
    SCM v = tb_scm_c_eval_string_from_file_line(expr, "g.tpl", 3);
    return scm_is_string(v) ? tb_scm_to_text(v) : "(no text)";
}

// Builds a real lookup program: needs gperf, make and a C compiler.
TEST(Gperf, BuildsAndQueriesALookupProgram)
{
    boot_scheme_for_tests();
    auto dir = tpl_test::enter_work_dir();
    tpl_test::reset_engine();
    set_orig_dir();
    const char *saved_make = make_prog;
    make_prog = "make";

    // Keys are numbered from 1 in argument order, with the list flattened in place: "alpha" is
    // 0x01, "beta" 0x02, and the last one 0x06. The odd keys carry a quote, a command
    // substitution, a likely here-document end and backquotes, all of which must reach the program
    // as plain text.
    eval_text("(make-gperf \"kw\" \"alpha\" '(\"beta\" \"ga'mma\") \"$(touch pwned)\" \"_EOF_\" \"`x`\")");
    const struct {
        const char *key, *index;
    } cases[] = {
        {"alpha", "0x01"}, {"beta", "0x02"}, {"ga'mma", "0x03"},
        {"$(touch pwned)", "0x04"}, {"_EOF_", "0x05"}, {"`x`", "0x06"},
        {"zeta", "(no text)"}, {"", "(no text)"},
    };
    for (const auto &c : cases) {
        // The key is pasted into a Scheme string literal unescaped, so keys added to the table
        // must hold no double quote or backslash.
        const std::string expr = std::string("(gperf \"kw\" ") + "\"" + c.key + "\")";
        EXPECT_EQ(eval_text(expr.c_str()), c.index) << c.key;
    }
    struct stat st;
    // The file would exist only if the shell had expanded the `$(touch pwned)` key, so `stat` has
    // to fail.
    EXPECT_NE(stat("pwned", &st), 0) << "a key ran as shell text";
    EXPECT_NE(eval_text("(gperf-code \"kw\")").find("kw_find"), std::string::npos);

    close_server_shell();
    make_prog = saved_make;
}

TEST(Gperf, NamesThatAreNotIdentifiersEndTheRun)
{
    boot_scheme_for_tests();
    tpl_test::reset_engine();
    // Building and querying each check the name themselves, so one expression covers each entry
    // point.
    for (const char *expr : {"(make-gperf \"a;b\" \"k\")", "(gperf \"x y\" \"k\")"}) {
        // The exception is caught inside the loop so that each capture is ended before the next
        // one starts.
        testing::internal::CaptureStderr();
        bool fatal = false;
        try {
            tb_scm_c_eval_string_from_file_line(expr, "g.tpl", 3);
        } catch (const tb_fatal_error &) {
            fatal = true;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(fatal) << expr;
        EXPECT_NE(err.find("gperf program name is not a C identifier: '"), std::string::npos) << err;
    }
    processing_state = PROC_STATE_INIT;
}

}  // namespace
