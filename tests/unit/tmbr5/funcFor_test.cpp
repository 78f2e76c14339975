// FOR loops: each-loops over twins, by-step loops over index ranges, IN
// lists, separators, the position procedures, nested loops, the jumps a
// loop consumes, the scope restored on every way out, and load errors.
#include "engine/funcFor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "engine/tpProcess.h"
#include "library/expr.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "template/tpLoad.h"
#include "test_support.h"

namespace loops_test {

using namespace tpl_test;

namespace {

// Runs small templates with FOR loops through the loader and the engine and compares the output,
// the trace or the failure with what is expected. One call of run_template is a whole run: it
// resets the engine, parses the definitions, loads and processes the template, then collects
// out.txt, the captured stderr and the failure in a run_result. render and failure_of wrap it for
// runs that must succeed and runs that must end fatally. Two Scheme procedures, defined once per
// process, let a loop body leave a jump pending or throw out of the pass. Options, invocation
// state and definition tree are globals, so they are set up and cleaned around each run.
SCM test_jump(SCM code)
{
    // Called without an argument it asks for a break. Otherwise the number is cast straight to the
    // enum; the templates below pass 1 for continue, 2 for break and 3 for return.
    curr_ivk_info->ii_jump =
        SCM_UNBNDP(code) ? LOOP_JMP_BREAK : static_cast<loop_jmp_type_t>(tb_arg_long(code, 1));
    return SCM_UNDEFINED;
}

// run_template has no handler for this type and the abandoned-pass case expects no failure, so the
// engine has to consume the exception itself.
SCM test_abandon_pass() { throw tb_abandon_pass{}; }

}  // namespace

void boot_with_test_procs()
{
    // A static initializer runs once per process, so later calls neither boot Scheme nor define
    // the procedures again. The boot comes first because scm_c_define_gsubr needs a running Guile.
    static const bool booted = [] {
        boot_scheme_for_tests();
        for (const tb_scm_proc_t &row : {TB_SCM_PROC("test-jump", 0, 1, 0, test_jump, "For tests."),
                                         TB_SCM_PROC("test-abandon-pass", 0, 0, 0, test_abandon_pass, "For tests.")})
            scm_c_define_gsubr(row.name, row.req, row.opt, row.rest, row.subr);
        return true;
    }();
    (void)booted;
}

namespace {

void parse_defs(const std::string &defs)
{
    // The scanner is handed a pointer into this local string, so the parse has to finish before
    // the function returns, as it does.
    std::string text = "tembrel definitions t;\n" + defs;
    reset_def_tree();
    // dp_run_fsm takes no arguments; its input reaches it through these globals.
    base_ctx = cctx = new_scan_ctx("t.def", text.data(), text.size(), 1);
    dp_run_fsm();
}

// After the last run: the definition scope was the root again.
bool scope_was_root = false;

}  // namespace

// The output goes to out.txt.
run_result run_template(const std::string &defs, const std::string &body, int trace, long loop_limit)
{
    boot_with_test_procs();
    // Held until the function returns, which is after out.txt has been read back.
    auto dir = enter_work_dir();
    reset_engine();
    tembrelOptions.ox_state[OPT_IDX_BASE_NAME].ov_arg = "out";
    tembrelOptions.ox_state[OPT_IDX_WRITABLE].ov_count = 1;
    set_option(OPT_IDX_LOOP_LIMIT, loop_limit);
    set_option(OPT_IDX_TRACE, trace);
    run_result res;
    templ_t *tpl = nullptr;
    // Capture starts before the definitions are parsed, so load errors are caught too. It ends
    // after the handlers, so a failed run also releases it before the next run starts its own.
    testing::internal::CaptureStderr();
    try {
        processing_state = PROC_STATE_LOAD_DEFS;
        parse_defs(defs);
        tpl = load_template("[+ tembrel5 template txt +]\n" + body, "t.tpl");
        processing_state = PROC_STATE_EMITTING;
        process_tpl(tpl);
    } catch (const tb_fatal_error &) {
        // Just a marker: the text of a fatal error is in the captured stderr, while a Scheme error
        // brings its message along.
        res.failure = "fatal";
    } catch (const tb_scheme_error &e) {
        res.failure = e.message;
    }
    res.err = testing::internal::GetCapturedStderr();
    // Sampled before the clean-up below resets the definition tree, so a scope left behind by the
    // run still shows.
    scope_was_root = curr_def_ctx.dcx_defent == root_def_ctx.dcx_defent && curr_def_ctx.dcx_prev == nullptr;
    res.out = read_file("out.txt");
    // Still null when the definitions or the template failed to load.
    if (tpl != nullptr)
        tpl_unload(tpl);
    set_option(OPT_IDX_TRACE, TRACE_NOTHING);
    last_scm_cmd = nullptr;  // a failed evaluation leaves it for the final report
    reset_def_tree();
    return res;
}

std::string render(const std::string &defs, const std::string &body)
{
    run_result res = run_template(defs, body);
    EXPECT_EQ(res.failure, "") << body << "\n" << res.err;
    return res.out;
}

// Accepts a fatal error only: a Scheme error leaves its own message in failure and so fails the
// check.
std::string failure_of(const std::string &defs, const std::string &body)
{
    run_result res = run_template(defs, body);
    EXPECT_EQ(res.failure, "fatal") << body;
    return res.err;
}

}  // namespace loops_test

namespace {

using namespace loops_test;

// Values at indexes 0, 2 and 5; two blocks; a top-level name.
const char GAPPED[] = "list[0] = a; list[2] = b; list[5] = c;\n"
                      "blk = { n = one; v = 1; }; blk = { n = two; };\n"
                      "top = T;\n";

// Without a step the loop visits just the indexes that have a value: 0, 2 and 5 give "a0 b2 c5 ".
// With step 1 it visits 0 to 5, and found-for? separates the values from the gaps at 1, 3 and 4.
TEST(ForLoop, IteratesTwinsRangesAndLists)
{
    // Step 2 runs over 0, 2 and 4; the next index, 6, is past the last one, so c at 5 is never
    // reached. In an IN list both blanks and commas part the items, and the loop name is matched
    // without regard to case, with My-X found as my_x.
    const render_case cases[] = {
        {"each twin, its own value", "[+ FOR list +][+ list +][+ (for-index) +] [+ ENDFOR +]",
         "a0 b2 c5 "},
        {"separator only between", "[+ FOR list \", \" +][+ list +][+ ENDFOR +]", "a, b, c"},
        {"unquoted separator", "[+ FOR list - +][+ list +][+ ENDFOR +]", "a-b-c"},
        {"single-quoted separator with escape", "[+ FOR list '\\'' +][+ list +][+ ENDFOR +]",
         "a'b'c"},
        {"first and last",
         "[+ FOR list +][+ IF (first-for?) +]<[+ ENDIF +][+ list +][+ IF (last-for?) +]>[+ ENDIF +]"
         "[+ ENDFOR +]",
         "<abc>"},
        {"blocks: members, outer names, innermost only",
         "[+ FOR blk +][+ n +]:[+ top +]:[+ .top +]:[+ v +]|[+ ENDFOR +]", "one:T::1|two:T::|"},
        {"undefined name skips the loop", "x[+ FOR nothing +]body[+ ENDFOR +]y", "xy"},
        {"step 1 over gaps",
         "[+ FOR list (begin (for-from 0) (for-to 5) (for-by 1)) +][+ (for-index) +]"
         "[+ IF (found-for?) +]=[+ list +][+ ENDIF +] [+ ENDFOR +]",
         "0=a 1 2=b 3 4 5=c "},
        {"counting down without bounds",
         "[+ FOR list (for-by -1) +][+ (for-index) +][+ IF (found-for?) +]=[+ list +][+ ENDIF +] "
         "[+ ENDFOR +]",
         "5=c 4 3 2=b 1 0=a "},
        {"step 0 goes to the next index that has a value",
         "[+ FOR list (for-from 1) +][+ (for-index) +]=[+ list +] [+ ENDFOR +]", "2=b 5=c "},
        {"step 2 from the first index",
         "[+ FOR list (for-by 2) +][+ (for-index) +][+ IF (found-for?) +]=[+ list +][+ ENDIF +] "
         "[+ ENDFOR +]",
         "0=a 2=b 4 "},
        {"empty range", "x[+ FOR list (begin (for-from 3) (for-to 1) (for-by 1)) +]body[+ ENDFOR +]y",
         "xy"},
        {"from beyond the last index runs once, not found, name as outside",
         "[+ FOR list (begin (for-from 7) (for-to 9)) +][+ (for-index) +]:[+ (found-for?) +]:[+ list +]"
         "[+ ENDFOR +]",
         "7:0:a"},
        {"not found leaves the outer name visible",
         "[+ FOR top (begin (for-from 0) (for-to 1) (for-by 1)) +][+ top +][+ ENDFOR +]", "TT"},
        {"separator set by the expression",
         "[+ FOR list (for-sep \"+\") +][+ list +][+ ENDFOR +]", "a+b+c"},
        {"IN list, quoted items and commas",
         "[+ FOR x IN alpha, 'b c' delta \"t\\tu\",e +]{[+ x +]}[+ ENDFOR +]",
         "{alpha}{b c}{delta}{t\tu}{e}"},
        {"IN list positions", "[+ FOR x in a b c +][+ (for-index) +][+ (last-for?) +][+ ENDFOR +]",
         "001021"},
        {"IN list name written in any case", "[+ FOR My-X IN p q +][+ my_x +][+ ENDFOR +]", "pq"},
    };
    for (const render_case &c : cases)
        EXPECT_EQ(render(GAPPED, c.body), c.out) << c.what;
}

TEST(ForLoop, NestedLoopsReportTheirOwnPositions)
{
    // In the third row blk has two twins, so first and last read 1 0 and then 0 1. Were the
    // finished inner loop still the current one, both passes would report the position in list
    // instead.
    const render_case cases[] = {
        {"unnamed position is the innermost loop",
         "[+ FOR blk \"; \" +][+ FOR list \",\" +][+ (for-index) +][+ ENDFOR +][+ ENDFOR +]",
         "0,2,5; 0,2,5"},
        {"named position reaches the outer loop",
         "[+ FOR blk \"; \" +][+ FOR list \",\" +][+ (for-index \"blk\") +][+ IF (first-for? \"blk\") +]f"
         "[+ ENDIF +][+ ENDFOR +][+ ENDFOR +]",
         "0f,0f,0f; 1,1,1"},
        {"after the inner loop ends, the outer loop again",
         "[+ FOR blk +][+ FOR list +][+ ENDFOR +][+ (first-for?) +][+ (last-for?) +] [+ ENDFOR +]",
         "10 01 "},
        {"outside every loop the procedures insert nothing",
         "<[+ (for-index) +][+ (first-for?) +][+ (for-from 1) +][+ (for-sep \"x\") +]>", "<>"},
        {"from, to and by act only in the FOR's own expression",
         "[+ FOR list +][+ (for-to 0) +][+ list +][+ ENDFOR +]", "abc"},
    };
    for (const render_case &c : cases)
        EXPECT_EQ(render(GAPPED, c.body), c.out) << c.what;
}

TEST(ForLoop, ConsumesBreakAndContinuePassesReturnOn)
{
    // Index 2 holds b. Continue drops the "!" after it but keeps the separator, giving "a!,b,c!.";
    // break drops the separator as well, giving "a!,b.". The final full stop shows that the
    // template went on after the loop.
    const render_case cases[] = {
        {"continue skips the rest of the iteration",
         "[+ FOR list \",\" +][+ list +][+ IF (= (for-index) 2) +][+ (test-jump 1) +][+ ENDIF +]!"
         "[+ ENDFOR +].",
         "a!,b,c!."},
        {"break ends the loop, not the template",
         "[+ FOR list \",\" +][+ list +][+ IF (= (for-index) 2) +][+ (test-jump 2) +][+ ENDIF +]!"
         "[+ ENDFOR +].",
         "a!,b."},
        {"break in a by-step loop",
         "[+ FOR list (for-by 1) +][+ (for-index) +][+ IF (= (for-index) 3) +][+ (test-jump 2) +]"
         "[+ ENDIF +][+ ENDFOR +].",
         "0123."},
        {"break in an inner loop ends only that loop",
         "[+ FOR blk +]<[+ FOR list +][+ list +][+ (test-jump 2) +][+ ENDFOR +]>[+ ENDFOR +]",
         "<a><a>"},
        {"a WHILE inside the loop leaves the break to the FOR",
         "[+ (define n 0) +][+ FOR list +][+ list +][+ WHILE (< n 5) +][+ (set! n (+ n 1)) +]"
         "[+ (test-jump 2) +]w[+ ENDWHILE +]![+ ENDFOR +].",
         "a."},
    };
    for (const render_case &c : cases)
        EXPECT_EQ(render(GAPPED, c.body), c.out) << c.what;

    // RETURN is left pending for the invocation that runs the template.
    run_result res = run_template(GAPPED, "[+ FOR list +][+ list +][+ (test-jump 3) +][+ ENDFOR +]after");
    EXPECT_EQ(res.out, "a");
    EXPECT_EQ(root_ivk_info.ii_jump, LOOP_JMP_RETURN);
    // Nothing in this run consumed the jump, so it is put back by hand before another test can
    // meet it.
    root_ivk_info.ii_jump = LOOP_JMP_OKAY;
    EXPECT_EQ(root_ivk_info.ii_for_depth, 0);
}

TEST(ForLoop, ScopeAndStatesRestoredOnEveryWayOut)
{
    // The flag fails separates real errors from the abandoned pass, which has to unwind the same
    // nested loops yet end the run without a failure.
    struct {
        const char *what;
        const char *body;
        bool fails;
    } const cases[] = {
        {"Scheme error in an inner body",
         "[+ FOR blk +][+ FOR list (for-sep \",\") +][+ (car '()) +][+ ENDFOR +][+ ENDFOR +]", true},
        {"fatal error in a body", "[+ FOR list +][+ FOR x IN a +][+ (emit 9 \"x\") +][+ ENDFOR +][+ ENDFOR +]",
         true},
        {"error in the range expression", "[+ FOR list (for-from \"x\" (car 1)) +][+ ENDFOR +]", true},
        {"abandoned pass", "[+ FOR blk +][+ FOR list (for-sep \",\") +][+ (test-abandon-pass) +][+ ENDFOR +]"
                           "[+ ENDFOR +]",
         false},
    };
    for (const auto &c : cases) {
        run_result res = run_template(GAPPED, c.body);
        EXPECT_EQ(res.failure != "", c.fails) << c.what;
        EXPECT_TRUE(scope_was_root) << c.what;
        EXPECT_EQ(root_ivk_info.ii_for_depth, 0) << c.what;
        EXPECT_EQ(root_ivk_info.ii_for_data, nullptr) << c.what;
    }
}

// A limit of 3 lets four bodies run, 0 to 3, because the loop stops when a further one would be
// due. That is no failure: the text after ENDFOR is still emitted, and the notice appears even at
// TRACE_NOTHING.
TEST(ForLoop, IterationLimitEndsTheLoopWithATrace)
{
    // No separator after the last body that ran.
    run_result res = run_template(GAPPED, "[+ FOR top (begin (for-from 0) (for-to 1000) (for-by 1) (for-sep \",\")) +]"
                                          "[+ (for-index) +][+ ENDFOR +]end",
                                  TRACE_NOTHING, 3);
    EXPECT_EQ(res.failure, "");
    EXPECT_EQ(res.out, "0,1,2,3end");
    EXPECT_EQ(res.err, "too many FOR iterations in t.tpl line 2\n"
                       "\texiting FOR (begin (for-from 0) (for-to 1000) (for-by 1) (for-sep \",\")) from 0 to 1000 "
                       "by 1:\n\tmore than 3 iterations\n");

    // The limit grows to the span of the definition's indexes.
    res = run_template(GAPPED, "[+ FOR list (for-by 1) +].[+ ENDFOR +]", TRACE_NOTHING, 2);
    // The indexes 0 to 5 need six bodies, where a limit of 2 taken as it stands would stop after
    // three.
    EXPECT_EQ(res.out, "......");
    EXPECT_EQ(res.err, "");

    // The default limit: 257 bodies.
    res = run_template(GAPPED, "[+ FOR list (begin (for-to 1000) (for-by 1)) +].[+ ENDFOR +]");
    EXPECT_EQ(res.out, std::string(257, '.'));
}

TEST(ForLoop, TracesAtBlockMacrosAndEverything)
{
    run_result res = run_template(GAPPED, "[+ FOR list +][+ ENDFOR +][+ FOR none +][+ ENDFOR +]",
                                  TRACE_BLOCK_MACROS);
    EXPECT_NE(res.err.find("FOR list loop in t.tpl on line 2 begins:\n"
                           "FOR list repeated 3 times\n"
                           "FOR loop skipped - no definition for `none'\n"),
              std::string::npos)
        << res.err;
    // The bracketed number is the index, it# counts the passes from 0, and Nxt is the index to
    // come. A substring search is used because other trace lines may surround these.
    res = run_template(GAPPED, "[+ FOR x IN p q +][+ ENDFOR +]", TRACE_EVERYTHING);
    EXPECT_NE(res.err.find("  -  FOR-each x[0] it#0: Nxt 1, first=yes, last=no\n"
                           "  -  FOR-each x[1] it#1: Nxt 2, first=no, last=yes\n"),
              std::string::npos)
        << res.err;
}

TEST(ForLoop, RangeValuesMustFitALoopIndex)
{
    // Fractions are cut off towards zero: 4.7 starts at 4 and -1.2 steps by -1, giving 43210.
    // Rounding down would step by -2 and give 420.
    EXPECT_EQ(render(GAPPED, "[+ FOR list (begin (for-from 4.7) (for-by -1.2)) +][+ (for-index) +][+ ENDFOR +]"),
              "43210");
    // Ten thousand million does not fit in 32 bits. This is a Scheme error, so the text is looked
    // for in failure and not in err.
    run_result res = run_template(GAPPED, "[+ FOR list (for-to 10000000000) +][+ ENDFOR +]");
    EXPECT_NE(res.failure.find("32-bit"), std::string::npos) << res.failure;
}

TEST(ForLoad, MalformedLoopsEndTheRunWithFileAndLine)
{
    // Here the out field holds the complete expected stderr. A missing ENDFOR is reported at the
    // line of its FOR, not where the text ends, and an ENDFOR inside an open IF is refused
    // although a FOR is open further out.
    const render_case cases[] = {
        {"no name", "\n[+ FOR +][+ ENDFOR +]", "Error in template t.tpl, line 3\n\tFOR macro requires iterator name\n"},
        {"bad name", "[+ FOR ,x +][+ ENDFOR +]", "Error in template t.tpl, line 2\n\tinvalid FOR loop variable\n"},
        {"name starting with a digit", "[+ FOR 9v +][+ ENDFOR +]", "Error in template t.tpl, line 2\n\tinvalid FOR loop variable\n"},
        {"lone full stop", "[+ FOR . +][+ ENDFOR +]", "Error in template t.tpl, line 2\n\tinvalid FOR loop variable\n"},
        {"IN without list", "[+ FOR x IN +][+ ENDFOR +]", "Error in template t.tpl, line 2\n\tFOR x IN ... has no list\n"},
        {"no ENDFOR", "[+ FOR x +]\nbody\n[+ x +]", "Error in template t.tpl, line 2\n\tENDFOR not found\n"},
        {"ENDFOR without FOR", "a\n[+ ENDFOR +]",
         "Error in template t.tpl, line 3\n\tUnknown macro or invalid context in t.tpl line 3:\n\tENDFOR\n"},
        {"crossed blocks", "[+ FOR x +][+ IF x +][+ ENDFOR +][+ ENDIF +]",
         "Error in template t.tpl, line 2\n\tUnknown macro or invalid context in t.tpl line 2:\n\tENDFOR\n"},
    };
    for (const render_case &c : cases)
        EXPECT_EQ(failure_of(GAPPED, c.body), c.out) << c.what;
}

}  // namespace
