// IF / ELIF / ELSE and WHILE: the truth of condition texts, which clause
// runs and which conditions are evaluated, WHILE's repetitions, and the
// malformed blocks refused at load time.
#include "engine/funcIf.h"

#include <gtest/gtest.h>

#include <string>

#include "run/tembrel.h"
#include "test_support.h"

namespace {

using namespace loops_test;

// Checks the truth rule on bare texts first, then runs whole templates with IF and WHILE blocks
// through the runners of loops_test. render compares output, run_template is called directly where
// trace lines matter, and failure_of compares the messages of blocks that must not load. The
// templates share the small definition set DEFS, and those that need a counter define it in Scheme
// themselves, so no case relies on an earlier one.
TEST(Truth, ConditionTexts)
{
    // A text that starts with a digit counts by its leading whole number, so "0.5" and "0x10" are
    // 0 and false. A word is false when it and "false" agree, in any case, up to the end of the
    // shorter one: both "fa" and "falsehood" qualify.
    const char *const false_texts[] = {"",   "0",   "00",    "0.5",   "0x10",      "000000000000000000000",
                                       "f",  "F",   "fa",    "FALSE", "fAlSe",     "falsehood",
                                       "#f", "#F",  "#false"};
    // "fal_" departs from "false" at its fourth letter and is true. " 0" starts with a blank, so
    // it is not read as a number, and the run of nines must stay true although it overflows 64
    // bits.
    const char *const true_texts[] = {"1",  "-1", "7x", "10",  "0001", "99999999999999999999", "x",
                                      "fx", "fal_", "true", "#t", "#x", " 0",  "\xe9"};
    for (const char *t : false_texts)
        EXPECT_FALSE(text_is_true(t)) << '"' << t << '"';
    for (const char *t : true_texts)
        EXPECT_TRUE(text_is_true(t)) << '"' << t << '"';
}

// The value of word begins with "false", so it counts as false though it is neither empty nor
// zero.
const char DEFS[] = "yes = 1; no = 0; empty = ''; word = falsely;\n";

TEST(IfBlock, RunsTheFirstTrueClauseOnly)
{
    // The row with two true ELIFs expects just "y": once a clause has run, the rest of the block
    // is passed over.
    const render_case cases[] = {
        {"false, no ELSE", "a[+ IF no +]x[+ ENDIF +]b", "ab"},
        {"true", "a[+ IF yes +]x[+ ENDIF +]b", "axb"},
        {"ELSE", "[+ IF no +]x[+ ELSE +]y[+ ENDIF +]", "y"},
        {"first true ELIF", "[+ IF no +]x[+ ELIF yes +]y[+ ELIF yes +]z[+ ELSE +]w[+ ENDIF +]", "y"},
        {"undefined and empty names are false", "[+ IF nope +]x[+ ELIF empty +]y[+ ELSE +]z[+ ENDIF +]",
         "z"},
        {"name with a text", "[+ IF word '0' +]x[+ ELSE +]y[+ ENDIF +][+ IF word +]v[+ ENDIF +]", "y"},
        {"Scheme values", "[+ IF (> 1 2) +]x[+ ELIF (string-append \"t\") +]y[+ ENDIF +]", "y"},
        {"nested in ELSE", "[+ IF no +]x[+ ELSE +][+ IF yes +]in[+ ELSE +]out[+ ENDIF +][+ ENDIF +]", "in"},
        {"text after ELSE is ignored", "[+ IF no +]x[+ ELSE whatever +]y[+ ENDIF +]", "y"},
    };
    for (const render_case &c : cases)
        EXPECT_EQ(render(DEFS, c.body), c.out) << c.what;
}

TEST(IfBlock, LaterConditionsAreNotEvaluated)
{
    // Each condition adds a different power of ten, so n records which ones ran: 1 from the IF,
    // then 10 from the true ELIF, makes 11. Had the last ELIF been evaluated too, n would be 111.
    EXPECT_EQ(render(DEFS, "[+ (define n 0) +]"
                           "[+ IF (begin (set! n (+ n 1)) #f) +]"
                           "[+ ELIF (begin (set! n (+ n 10)) #t) +]"
                           "[+ ELIF (begin (set! n (+ n 100)) #t) +]"
                           "[+ ENDIF +][+ (number->string n) +]"),
              "11");
}

TEST(IfBlock, TracesTheClauseTaken)
{
    run_result res = run_template(DEFS, "[+ IF no +][+ ELIF (> 2 1) +][+ ENDIF +]\n"
                                        "[+ IF no +][+ ELSE +][+ ENDIF +][+ IF no +][+ ELIF empty +][+ ENDIF +]",
                                  TRACE_BLOCK_MACROS);
    // An ELSE has no condition, so the trace names it "ELSE clause". When nothing is chosen, the
    // line names the last condition tried, here empty, not that of the IF.
    EXPECT_NE(res.err.find("IF expression `(> 2 1)' on line 2 yielded true\n"
                           "IF expression `ELSE clause' on line 3 yielded true\n"
                           "IF `empty' macro selected no clause\n"),
              std::string::npos)
        << res.err;
}

TEST(WhileBlock, RepeatsWhileTheConditionHolds)
{
    // The body raises n before inserting it, so 1, 2 and 3 appear and the fourth test, 3 < 3, ends
    // the loop. A loop whose condition is false at once still reports 0 repetitions.
    run_result res = run_template(DEFS,
                                  "[+ (define n 0) +][+ WHILE (< n 3) +][+ (begin (set! n (+ n 1)) n) +]"
                                  "[+ ENDWHILE +].[+ WHILE no +]never[+ ENDWHILE +]",
                                  TRACE_BLOCK_MACROS);
    EXPECT_EQ(res.out, "123.");
    EXPECT_NE(res.err.find("WHILE `(< n 3)' loop in t.tpl on line 2 begins:\n"
                           "WHILE macro repeated 3 times\n"),
              std::string::npos)
        << res.err;
    EXPECT_NE(res.err.find("WHILE macro repeated 0 times\n"), std::string::npos) << res.err;
}

TEST(IfLoad, MalformedBlocksEndTheRunWithFileAndLine)
{
    // A misplaced macro is reported at its own line, a missing end at the line of the macro that
    // opened the block. Only the innermost open block decides what is allowed: an ELSE inside a
    // WHILE is refused even with an IF around it.
    const render_case cases[] = {
        {"IF without condition", "\n[+ IF +][+ ENDIF +]", "Error in template t.tpl, line 3\n\texpressionless IF\n"},
        {"ELIF without condition", "[+ IF yes +]\n[+ ELIF +][+ ENDIF +]",
         "Error in template t.tpl, line 3\n\texpressionless IF\n"},
        {"no ENDIF", "[+ IF yes +]\nx\n", "Error in template t.tpl, line 2\n\tENDIF not found\n"},
        {"ELSE twice", "[+ IF yes +][+ ELSE +]\n[+ ELSE +][+ ENDIF +]",
         "Error in template t.tpl, line 3\n\tUnknown macro or invalid context in t.tpl line 3:\n\tELSE\n"},
        {"ELIF after ELSE", "[+ IF yes +][+ ELSE +][+ ELIF no +][+ ENDIF +]",
         "Error in template t.tpl, line 2\n\tUnknown macro or invalid context in t.tpl line 2:\n\tELIF:  no +][+ ENDIF +]\n"},
        {"ENDIF outside IF", "[+ ENDIF +]",
         "Error in template t.tpl, line 2\n\tUnknown macro or invalid context in t.tpl line 2:\n\tENDIF\n"},
        {"ELSE in a WHILE", "[+ IF yes +][+ WHILE no +][+ ELSE +][+ ENDWHILE +][+ ENDIF +]",
         "Error in template t.tpl, line 2\n\tUnknown macro or invalid context in t.tpl line 2:\n\tELSE\n"},
        {"WHILE without condition", "[+ WHILE +][+ ENDWHILE +]",
         "Error in template t.tpl, line 2\n\texpressionless WHILE\n"},
        {"no ENDWHILE", "\n[+ WHILE no +]", "Error in template t.tpl, line 3\n\tENDWHILE not found\n"},
    };
    for (const render_case &c : cases)
        EXPECT_EQ(failure_of(DEFS, c.body), c.out) << c.what;
}

}  // namespace
