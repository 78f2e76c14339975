// Definitions text cut into events: which tokens, their texts once the
// text is scanned, and the line counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carvex.h"
#include "defs/defLex.h"
#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "run/tembrel.h"

namespace {

// Runs short definition texts through yylex and compares the events, their texts and the line
// counter with expected values. lex() installs a single scan context as both base and current,
// collects events until the end or an invalid one, and only then turns the saved pointers into a
// string. The table test goes through lex(), while others call yylex directly to look at the
// contexts between two events. They share the global scan state, so the fixture sets the name
// equivalence before each test and clears the tree after it.
struct lexed {
    std::string tokens;  // "event" or "event:text", blank separated
    int line;            // the line counter at the end
};

// Token texts are read once the whole text is scanned: a name ends only
// where the next token writes its NUL.
lexed lex(const std::string &text)
{
    // The table test calls lex() many times within one SetUp, so the state of the previous text
    // has to go first.
    reset_def_tree();
    base_ctx = cctx = new_scan_ctx("t.def", text.data(), text.size(), 1);
    std::vector<std::pair<te_dp_event, const char *>> seen;
    for (;;) {
        te_dp_event evt = yylex();
        // Only these five events have a text worth printing; for the others a null pointer is kept
        // and just the event name appears.
        bool has_text = evt == DP_EV_VAR_NAME || evt == DP_EV_OTHER_NAME || evt == DP_EV_STRING ||
                        evt == DP_EV_HERE_STRING || evt == DP_EV_NUMBER;
        seen.emplace_back(evt, has_text ? token_str : nullptr);
        // An invalid event also ends the loop; past the end yylex goes on returning it, so waiting
        // for the end event alone could loop forever.
        if (evt == DP_EV_END || evt == DP_EV_INVALID)
            break;
    }
    lexed out{"", cctx->scx_line};
    // Reading the pointers this late shows in "12abc": the name starts right where the number
    // stops, no NUL falls between them, and the number prints as "12abc" although its token was
    // "12".
    for (const auto &[evt, txt] : seen) {
        if (!out.tokens.empty())
            out.tokens += ' ';
        out.tokens += dp_event_name(evt);
        if (txt != nullptr)
            out.tokens += std::string(":") + txt;
    }
    return out;
}

struct lex_case {
    const char *text;
    const char *tokens;
    int line;
};

// In "0x1f" the number is only "0" and "x1f" is a name. A backslash value stops at a semicolon
// followed by white space, so "keep this;x; y" keeps its first semicolon. Three newlines in "a\n\n
// b\t\n" take the counter from 1 to 4.
const lex_case lex_cases[] = {
    {"a=b;", "var_name:a = var_name:b ; End-Of-File", 1},
    {"Tembrel DEFINITIONS tembrels", "tembrel definitions var_name:tembrels End-Of-File", 1},
    {"12abc", "number:12abc var_name:abc End-Of-File", 1},
    {"-5 -x 0x1f", "number:-5 var_name:-x number:0x1f var_name:x1f End-Of-File", 1},
    {"a.b /usr/lib $y x:y^z", "other_name:a.b other_name:/usr/lib other_name:$y var_name:x:y^z End-Of-File", 1},
    {"{ } [ ] , ;", "{ } [ ] , ; End-Of-File", 1},
    {"a\n\n  b\t\n", "var_name:a var_name:b End-Of-File", 4},
    {"a /* one\ntwo */ b // three\nc", "var_name:a var_name:b var_name:c End-Of-File", 3},
    {"'x\\'y', \"1\\n2\"", "string:x'y , string:1\n2 End-Of-File", 1},
    {"'a' /* b */ \"c\" // d\n'e' f", "string:ace var_name:f End-Of-File", 2},
    {"'one\ntwo'", "string:one\ntwo End-Of-File", 2},
    {"<<EOF\nx\ny\nEOF;", "here_string:x\ny ; End-Of-File", 4},
    {"\\keep this;x; y", "string:keep this;x ; var_name:y End-Of-File", 1},
    {"\\to the end", "string:to the end End-Of-File", 1},
    {"a # not a directive\nb", "var_name:a var_name:b End-Of-File", 2},
    {"", "End-Of-File", 1},
};

class DefLex : public ::testing::Test {
protected:
    void SetUp() override { option_strequate("_-^"); }
    void TearDown() override { reset_def_tree(); }
};

TEST_F(DefLex, TextsGiveTheirTokens)
{
    for (const lex_case &c : lex_cases) {
        // Google Test allows one stderr capture at a time, so each pass must end its own before
        // the next begins.
        testing::internal::CaptureStderr();  // the unknown-directive warning
        lexed got = lex(c.text);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(got.tokens, c.tokens) << c.text;
        EXPECT_EQ(got.line, c.line) << c.text;
    }
}

TEST_F(DefLex, NothingAfterTheEnd)
{
    std::string text = "a";
    base_ctx = cctx = new_scan_ctx("t.def", text.data(), text.size(), 1);
    EXPECT_EQ(yylex(), DP_EV_VAR_NAME);
    EXPECT_EQ(yylex(), DP_EV_END);
    // The end is reported once; later calls give the invalid event.
    EXPECT_EQ(yylex(), DP_EV_INVALID);
    EXPECT_EQ(yylex(), DP_EV_INVALID);
}

TEST_F(DefLex, PushedContextIsReadFirst)
{
    std::string outer = "a b";
    base_ctx = cctx = new_scan_ctx("outer.def", outer.data(), outer.size(), 1);
    EXPECT_EQ(yylex(), DP_EV_VAR_NAME);
    std::string inner = "x\n";
    push_scan_ctx(new_scan_ctx("inner.def", inner.data(), inner.size(), 1));
    EXPECT_EQ(yylex(), DP_EV_VAR_NAME);
    EXPECT_STREQ(cctx->scx_fname, "inner.def");
    // The end of the inner text yields no event: the same call drops back to the outer text and
    // returns its "b", leaving the finished context in end_ctx.
    EXPECT_EQ(yylex(), DP_EV_VAR_NAME);
    EXPECT_STREQ(cctx->scx_fname, "outer.def");
    ASSERT_NE(end_ctx, nullptr);
    EXPECT_STREQ(end_ctx->scx_fname, "inner.def");
    EXPECT_EQ(yylex(), DP_EV_END);
}

TEST_F(DefLex, UnclosedCommentIsANameStart)
{
    testing::internal::CaptureStderr();
    // Without a closing mark the slash is taken as the start of a name, and the star after it is
    // the character that gets rejected.
    EXPECT_THROW(lex("a /* b"), tb_fatal_error);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid input char '*' in t.def on line 1"),
              std::string::npos);
}

TEST_F(DefLex, UnknownDirectiveWarnsWithItsLine)
{
    testing::internal::CaptureStderr();
    lexed got = lex("a\n#  bogus directive text that is long enough to be cut\nb");
    // The blanks after "#" are dropped and the directive text is cut to 31 characters.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING:  in t.def on line 2 unknown directive:\n"
              "\t#bogus directive text that is lo\n");
    EXPECT_EQ(got.tokens, "var_name:a var_name:b End-Of-File");
    EXPECT_EQ(got.line, 3);
}

}  // namespace
