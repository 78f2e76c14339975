/*
 * Tests the bridge that lets C++ evaluate Scheme text and lets Scheme call C++ procedures. Guile
 * is booted once, then the fixture registers small procedures that throw, evaluate nested text or
 * count their calls; helpers turn each result or error into a string that tables of cases can
 * compare. The counter `destroyed` shows whether C++ frames were unwound when an evaluation ended
 * early. The later tests evaluate one text repeatedly through a prepared handle and expect the
 * same as reading it anew. Scheme definitions last for the whole process, so names made by one
 * test remain visible to later ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guile/expGuile.h"
#include "library/expr.h"
#include "run/tembrel.h"

// Boots Guile once per test process with the system's procedures and
// prelude; shared by the Scheme tests of this directory.
void boot_scheme_for_tests()
{
    // A function-local static runs its initialiser once, so any fixture may call this freely.
    // `scm_init_guile` has to come first because the other two steps already use Guile.
    static const bool booted = [] {
        scm_init_guile();
        scribble_init();
        tb_scm_boot_library();
        return true;
    }();
    (void)booted;
}

namespace {

SCM eval_at(const char *text, const char *file = "t.tpl", int line = 10)
{
    return tb_scm_c_eval_string_from_file_line(text, file, line);
}

// The value is printed as `write` prints it, so strings keep their quotes: the Scheme string xy
// comes back as "xy" with the quote characters included.
std::string eval_display(const char *text)
{
    SCM v = eval_at(text);
    return tb_scm_to_text(scm_object_to_string(v, SCM_UNDEFINED));
}

// Only Scheme errors become text here. An exit request or a fatal error passes through to the
// caller.
std::string scheme_error_of(const char *text, const char *file = "t.tpl", int line = 10)
{
    try {
        eval_at(text, file, line);
    } catch (const tb_scheme_error &e) {
        return e.message;
    }
    return "(no error)";
}

// ---------------------------------------- procedures used by the tests

int destroyed = 0;
// Counts destructor runs. A jump out of a C++ function that skipped unwinding would leave
// `destroyed` unchanged, which is how the tests notice it.
struct counted {
    ~counted() { ++destroyed; }
};

// `alive` exists before the throw, so a proper unwinding adds exactly one to `destroyed` before
// Scheme sees the error.
SCM test_raise()
{
    counted alive;
    throw tb_scm_misc_error{"boom"};
}

SCM test_string_arg(SCM s)
{
    // The 1 is the argument's position, which reappears in the wrong-type report as "in position
    // 1".
    std::string text = tb_arg_string(s, 1);
    return tb_scm_from_text(text + "!");
}

SCM test_fatal()
{
    counted alive;
    throw tb_fatal_error{};
}

// Evaluates its argument through a nested crossing, as definition and
// template functions do.
SCM test_eval_inner(SCM text)
{
    std::string expr = tb_arg_string(text, 1);
    return tb_scm_c_eval_string_from_file_line(expr.c_str(), "inner.def", 4);
}

// The same, with an object whose destructor must run however it ends.
SCM test_eval_counted(SCM text)
{
    counted alive;
    std::string expr = tb_arg_string(text, 1);
    return tb_scm_c_eval_string_from_file_line(expr.c_str(), "inner.def", 4);
}

// Pure procedures, which the bridge may call without crossing into Scheme.
int pure_calls = 0;

SCM test_pure_twice(SCM s)
{
    // Counted on entry, before the argument is converted, so a call that fails on its argument is
    // counted as well.
    ++pure_calls;
    std::string text = tb_arg_string(s, 1);
    return tb_scm_from_text(text + text);
}

SCM test_pure_count(SCM rest)
{
    ++pure_calls;
    // All arguments arrive as one list, so its length is the number of arguments; no arguments
    // give 0.
    return scm_from_long(scm_ilength(rest));
}

SCM test_pure_raise(SCM)
{
    ++pure_calls;
    counted alive;
    throw tb_scm_misc_error{"pure boom"};
}

SCM test_pure_fatal()
{
    ++pure_calls;
    counted alive;
    throw tb_fatal_error{};
}

// The three numbers are the required, optional and rest arguments. These rows are registered
// through `tb_scm_define_proc` and not through `define_row`, so the bridge itself handles them.
const tb_scm_proc_t pure_rows[] = {
    TB_SCM_PURE("test-pure-twice", 1, 0, 0, test_pure_twice, "For tests."),
    TB_SCM_PURE("test-pure-count", 0, 0, 1, test_pure_count, "For tests."),
    TB_SCM_PURE("test-pure-raise", 1, 0, 0, test_pure_raise, "For tests."),
    TB_SCM_PURE("test-pure-fatal", 0, 0, 0, test_pure_fatal, "For tests."),
};

// Hands the row straight to Guile, using only its name, argument counts and function.
void define_row(const tb_scm_proc_t &row) { scm_c_define_gsubr(row.name, row.req, row.opt, row.rest, row.subr); }

class SchemeBridge : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite, so it runs again for the derived `PreparedText`
    // suite. The boot is guarded and the procedures are simply defined again.
    static void SetUpTestSuite()
    {
        boot_scheme_for_tests();
        define_row(TB_SCM_PROC("test-raise", 0, 0, 0, test_raise, "For tests."));
        define_row(TB_SCM_PROC("test-string-arg", 1, 0, 0, test_string_arg, "For tests."));
        define_row(TB_SCM_PROC("test-fatal", 0, 0, 0, test_fatal, "For tests."));
        define_row(TB_SCM_PROC("test-eval-inner", 1, 0, 0, test_eval_inner, "For tests."));
        define_row(TB_SCM_PROC("test-eval-counted", 1, 0, 0, test_eval_counted, "For tests."));
        for (const tb_scm_proc_t &row : pure_rows)
            tb_scm_define_proc(row);
    }
    // `pure_calls` is not reset here, so a test that checks it must clear it itself.
    void SetUp() override { destroyed = 0; }
};

TEST_F(SchemeBridge, EvaluatesEveryFormAndYieldsTheLast)
{
    // A text without any form, be it empty or only a comment, is no error and yields the
    // unspecified value.
    struct {
        const char *text, *shown;
    } const cases[] = {
        {"1 2 3", "3"},
        {"(define bridge-x 5) (+ bridge-x 1)", "6"},
        {"", "#<unspecified>"},
        {"; a comment only\n", "#<unspecified>"},
        {"(string-append \"x\" \"y\")", "\"xy\""},
    };
    for (auto c : cases)
        EXPECT_EQ(eval_display(c.text), c.shown) << c.text;
}

TEST_F(SchemeBridge, TextCrossesByteForByte)
{
    // UTF-8, an invalid sequence and a NUL-free high byte mix.
    const std::string bytes = "\xc3\xa9-\xff\x80-\x7f";
    // Passing the bytes through `string-append` makes Scheme handle them, instead of only storing
    // a literal.
    std::string expr = "(string-append \"" + bytes + "\" \"\")";
    SCM v = eval_at(expr.c_str());
    // Seven bytes must give seven characters. Decoding the first two as UTF-8 would join them into
    // one character and change the length.
    EXPECT_EQ(scm_to_size_t(scm_string_length(v)), bytes.size());
    EXPECT_EQ(std::string(tb_scm2zchars(v, "test")), bytes);
    EXPECT_EQ(tb_scm_to_text(tb_scm_from_text(bytes)), bytes);
}

TEST_F(SchemeBridge, SchemeErrorsNameTheFileLineAndText)
{
    struct {
        const char *text;
        const char *wanted[2];
    } const cases[] = {
        {"(car 1)", {"Guile/Scheme evaluation error in t.tpl line 10:  (car 1)\n", "car"}},
        {"no-such-variable", {"line 10:  no-such-variable", "Unbound variable: no-such-variable"}},
        {"(string-append \"a\"", {"t.tpl:10:", "end of input"}},
        {"\n\n  )", {"t.tpl:12:", "unexpected \")\""}},
        {"(throw 'my-key 1 2)", {"t.tpl line 10", "my-key"}},
    };
    for (auto c : cases) {
        std::string msg = scheme_error_of(c.text);
        for (const char *w : c.wanted)
            EXPECT_NE(msg.find(w), std::string::npos) << "missing «" << w << "» in: " << msg;
    }
}

TEST_F(SchemeBridge, ExitBecomesAnExitRequest)
{
    // `(exit)` and `#t` mean status 0, `#f` means 1, and a number is passed on as it is.
    struct {
        const char *text;
        int status;
    } const cases[] = {{"(exit 3)", 3}, {"(exit)", 0}, {"(exit #t)", 0}, {"(exit #f)", 1}};
    for (auto c : cases) {
        try {
            eval_at(c.text);
            ADD_FAILURE() << c.text << " returned";
        } catch (const tb_exit_request &e) {
            EXPECT_EQ(e.status, c.status) << c.text;
        }
    }
}

TEST_F(SchemeBridge, PositionIsKnownOnlyWhileEvaluating)
{
    // The position must be null before an evaluation, after a nested one that succeeds and after
    // one that fails. A position left behind would be reported for unrelated code.
    EXPECT_EQ(tb_scm_eval_file(), nullptr);
    EXPECT_EQ(eval_display("(test-eval-inner \"(+ 1 2)\")"), "3");
    scheme_error_of("(car 1)");
    EXPECT_EQ(tb_scm_eval_file(), nullptr);
}

TEST_F(SchemeBridge, NestedErrorReportsTheInnerPosition)
{
    std::string msg = scheme_error_of("(test-eval-inner \"(car 1)\")", "outer.tpl", 7);
    EXPECT_NE(msg.find("error in inner.def line 4:  (car 1)"), std::string::npos) << msg;
}

TEST_F(SchemeBridge, CxxSchemeErrorsCanBeCaughtBySchemeAfterDestructorsRan)
{
    EXPECT_EQ(eval_display("(catch 'misc-error (lambda () (test-raise)) (lambda (k . a) \"caught\"))"),
              "\"caught\"");
    // Checked before the second raise below, which destroys another object.
    EXPECT_EQ(destroyed, 1);

    std::string msg = scheme_error_of("(test-raise)");
    EXPECT_NE(msg.find("In procedure test-raise: boom"), std::string::npos) << msg;
}

TEST_F(SchemeBridge, BadArgumentsAreWrongTypeErrors)
{
    EXPECT_EQ(eval_display("(test-string-arg \"a\")"), "\"a!\"");
    EXPECT_EQ(eval_display("(catch 'wrong-type-arg (lambda () (test-string-arg 5)) (lambda (k . a) k))"),
              "wrong-type-arg");
    std::string msg = scheme_error_of("(test-string-arg 5)");
    EXPECT_NE(msg.find("test-string-arg: Wrong type argument in position 1 (expecting string): 5"),
              std::string::npos)
        << msg;
}

TEST_F(SchemeBridge, OtherCxxExceptionsPassSchemeUntouched)
{
    // Scheme's catch-all does not see it, dynamic-wind still unwinds, the
    // C++ destructor ran, and the exception keeps its type across two
    // crossings.
    const char *texts[] = {
        "(define unwound #f)"
        "(catch #t (lambda () (dynamic-wind (lambda () #f) test-fatal (lambda () (set! unwound #t))))"
        "          (lambda (k . a) 'caught))",
        "(test-eval-inner \"(test-fatal)\")",
    };
    // Each text destroys one object, so the counter is cleared for each to keep the two crossings
    // apart.
    for (const char *text : texts) {
        destroyed = 0;
        EXPECT_THROW(eval_at(text), tb_fatal_error) << text;
        EXPECT_EQ(destroyed, 1) << text;
    }
    // The variable becomes true only in the last thunk of `dynamic-wind`, so this shows that
    // Scheme's own unwinding ran as well.
    EXPECT_EQ(eval_display("unwound"), "#t");
    EXPECT_EQ(eval_display("(+ 1 1)"), "2");  // the bridge still works
}

TEST_F(SchemeBridge, ContinuationsWorkInsideTheirOwnEvaluation)
{
    // In the first row `k` drops the pending addition and gives 41. In the loops `again` re-enters
    // until n has gone 1, 2, 3. In the last row the abort passes 5 to the handler, which resumes
    // the addition and gets 6.
    const char *cases[][2] = {
        {"(call/cc (lambda (k) (+ 1 (k 41))))", "41"},
        {"(let ((n 0) (again #f)) (call/cc (lambda (c) (set! again c))) (set! n (+ n 1)) (if (< n 3) (again #f)) n)",
         "3"},
        {"(test-eval-inner \"(let ((n 0) (again #f)) (call/cc (lambda (c) (set! again c))) (set! n (+ n 1)) "
         "(if (< n 3) (again #f)) n)\")",
         "3"},
        {"(let ((t (make-prompt-tag))) (call-with-prompt t (lambda () (+ 1 (abort-to-prompt t 5))) (lambda (k v) (k v))))",
         "6"},
    };
    for (auto &c : cases)
        EXPECT_EQ(eval_display(c[0]), c[1]) << c[0];
}

// A continuation captured in one evaluation can never resume it once it
// has returned, nor leave another evaluation's C++ frames behind: each such
// attempt ends as an error of the evaluation that made it, destructors run,
// and the bridge goes on working.
TEST_F(SchemeBridge, NonLocalExitsNeverCrossAnEvaluation)
{
    const char *barrier = "invoking continuation would cross continuation barrier";
    const char *left = "Scheme code left its evaluation by a non-local exit";
    // `setup` is evaluated on its own first, then `text` must fail with `report`. `destroyed` is
    // the number of counted C++ frames that `text` alone has to unwind.
    struct {
        const char *setup;
        const char *text;
        const char *report;
        int destroyed;
    } cases[] = {
        // resuming an evaluation that has returned
        {"(define k #f) (+ 1 (call/cc (lambda (c) (set! k c) 1)))", "(k 5)", barrier, 0},
        // resuming a nested evaluation that has returned, from its caller
        {"(define k #f)", "(begin (test-eval-counted \"(call/cc (lambda (c) (set! k c) 1))\") (k 2))", barrier, 1},
        {"(define k #f) (test-eval-counted \"(call/cc (lambda (c) (set! k c) 1))\")", "(k 2)", barrier, 0},
        // leaving a nested evaluation for its caller's continuation or prompt
        {"(define k #f)", "(call/cc (lambda (c) (set! k c) (test-eval-counted \"(k 1)\")))", barrier, 1},
        {"(define t (make-prompt-tag))",
         "(call-with-prompt t (lambda () (test-eval-counted \"(abort-to-prompt t 7)\")) (lambda (k v) v))", left, 1},
        {"(define t (make-prompt-tag))",
         "(call-with-prompt t (lambda () (test-eval-counted \"(dynamic-wind (lambda () #f) (lambda () (abort-to-prompt t 7)) "
         "(lambda () (set! t #f)))\")) (lambda (k v) v))",
         left, 1},
    };
    for (auto &c : cases) {
        eval_at(c.setup);
        // Cleared after the setup, because the setup of the third row runs `test-eval-counted` and
        // so destroys an object itself.
        destroyed = 0;
        std::string msg = scheme_error_of(c.text);
        EXPECT_NE(msg.find(c.report), std::string::npos) << c.text << "\n" << msg;
        EXPECT_EQ(destroyed, c.destroyed) << c.text;
        EXPECT_EQ(eval_display("(+ 1 1)"), "2");
    }
    // Only the last row sets `t` to #f, in the leaving thunk of its `dynamic-wind`, so that row
    // has to stay last.
    EXPECT_EQ(eval_display("t"), "#f");  // the inner unwinding ran
}

// How an evaluation ended, in words, continuation addresses left out.
std::string outcome_of(const char *text)
{
    // Cleared here because the returned text includes the count, which makes lost destructors
    // visible when two outcomes are compared.
    destroyed = 0;
    std::string what;
    try {
        what = "value " + eval_display(text);
    } catch (const tb_scheme_error &e) {
        what = "scheme error " + e.message;
    } catch (const tb_exit_request &e) {
        what = "exit " + std::to_string(e.status);
    } catch (const tb_fatal_error &) {
        what = "fatal";
    }
    size_t cont = what.find("#<continuation");
    // Addresses differ between runs and would spoil the comparison. With the tag at 2 and its ">"
    // at 21, 21 + 1 - 2 = 20 characters go, including the ">".
    if (cont != std::string::npos)
        what.erase(cont, what.find('>', cont) + 1 - cont);
    return what + ", destroyed " + std::to_string(destroyed);
}

// The order matters: "(k 5)" resumes the continuation stored by the text before it, and the prompt
// text needs the tag defined just above it. Each text defines afresh what it relies on, so the
// list can be run twice.
const char *const program_texts[] = {
    "(car 1)",
    "(string-append \"a\"",
    "(throw 'my-key 1 2)",
    "(exit 3)",
    "(test-raise)",
    "(catch 'misc-error (lambda () (test-raise)) (lambda (k . a) 'caught))",
    "(test-fatal)",
    "(test-eval-inner \"(car 1)\")",
    "(catch #t (lambda () (test-eval-counted \"(car 1)\")) (lambda a 'caught))",
    "(with-exception-handler (lambda (e) 42) (lambda () (+ 1 (raise-continuable 'oops))))",
    "(with-exception-handler (lambda (e) 42) (lambda () (raise 'oops)))",
    "(call/cc (lambda (k) (+ 1 (k 41))))",
    "(define k #f) (+ 1 (call/cc (lambda (c) (set! k c) 1)))",
    "(k 5)",
    "(call/cc (lambda (c) (set! k c) (test-eval-counted \"(k 1)\")))",
    "(define t (make-prompt-tag))",
    "(call-with-prompt t (lambda () (test-eval-counted \"(abort-to-prompt t 7)\")) (lambda (k v) v))",
    "(define program-x 4) (* program-x 2)",
};

std::vector<std::string> outcomes()
{
    std::vector<std::string> seen;
    for (const char *text : program_texts)
        seen.push_back(outcome_of(text));
    return seen;
}

// Inside a program the outermost evaluations use the program's handler
// instead of their own: every way an evaluation ends stays the same.
TEST_F(SchemeBridge, AProgramEndsEvaluationsAsTheirOwnHandlerWould)
{
    // The plain run comes first and serves as the expected result for the run inside a program.
    const std::vector<std::string> alone = outcomes();
    std::vector<std::string> in_program;
    // The callback captures nothing and receives its target through the untyped pointer, so the
    // cast must match the type of `in_program`.
    tb_scm_run_program([](void *seen) { *static_cast<std::vector<std::string> *>(seen) = outcomes(); },
                       &in_program);
    ASSERT_EQ(in_program.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i)
        EXPECT_EQ(in_program[i], alone[i]) << program_texts[i];

    destroyed = 0;
    EXPECT_THROW(tb_scm_run_program([](void *) { eval_at("(test-fatal)"); }, nullptr), tb_fatal_error);
    EXPECT_THROW(tb_scm_run_program([](void *) { throw tb_abandon_pass{}; }, nullptr), tb_abandon_pass);
    // Both throws count together: only `test-fatal` holds a counted object, so the sum is 1.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(eval_display("(+ 1 1)"), "2");
}

TEST_F(SchemeBridge, ApplyGoesThroughTheSameGuard)
{
    // The procedure is itself obtained by evaluating its name. A failing call has to surface as
    // the same C++ error type as failing text.
    SCM plus = eval_at("+");
    EXPECT_EQ(scm_to_int(tb_scm_apply(plus, scm_list_2(scm_from_int(2), scm_from_int(3)))), 5);
    EXPECT_THROW(tb_scm_apply(eval_at("car"), scm_list_1(scm_from_int(1))), tb_scheme_error);
}

TEST_F(SchemeBridge, ClassifiesValues)
{
    // Only the empty list counts as a list; a proper list with elements and a dotted pair are both
    // pairs. The unspecified value and the end-of-file object share the undefined type.
    struct {
        const char *text;
        tb_scm_type_t type;
    } const cases[] = {
        {"#t", GH_TYPE_BOOLEAN},         {"#f", GH_TYPE_BOOLEAN},
        {"'sym", GH_TYPE_SYMBOL},        {"#\\a", GH_TYPE_CHAR},
        {"#(1 2)", GH_TYPE_VECTOR},      {"'(1 2)", GH_TYPE_PAIR},
        {"'(1 . 2)", GH_TYPE_PAIR},      {"42", GH_TYPE_NUMBER},
        {"-1.5", GH_TYPE_NUMBER},        {"\"s\"", GH_TYPE_STRING},
        {"car", GH_TYPE_PROCEDURE},      {"(lambda () 1)", GH_TYPE_PROCEDURE},
        {"'()", GH_TYPE_LIST},           {"(if #f #f)", GH_TYPE_UNDEFINED},
        {"the-eof-object", GH_TYPE_UNDEFINED},
    };
    for (auto c : cases)
        EXPECT_EQ(tb_scm_type_e(eval_at(c.text)), c.type) << c.text;
}

TEST_F(SchemeBridge, StringConversionChecksItsArgument)
{
    EXPECT_STREQ(tb_scm2zchars(eval_at("\"\""), "empty"), "");
    EXPECT_STREQ(tb_scm2zchars(eval_at("\"abc\""), "abc"), "abc");
    // Unlike a wrong argument of a Scheme procedure, a value that is no string is a fatal error
    // here.
    EXPECT_THROW(tb_scm2zchars(eval_at("12"), "number"), tb_fatal_error);
}

TEST_F(SchemeBridge, VersionCheckComparesMajorAndMinor)
{
    // The expected version comes from the Guile headers of the build, and the last component is
    // ignored, so ".99" passes. The fixed 2.2.7 and 1.8.8 presuppose a build against neither of
    // those series.
    std::string same = std::to_string(SCM_MAJOR_VERSION) + "." + std::to_string(SCM_MINOR_VERSION);
    EXPECT_NO_THROW(tb_check_guile_version((same + ".99").c_str()));
    EXPECT_NO_THROW(tb_check_guile_version(same.c_str()));
    std::string other_minor = std::to_string(SCM_MAJOR_VERSION) + "." + std::to_string(SCM_MINOR_VERSION + 1) + ".0";
    const std::string bad[] = {other_minor, "2.2.7", "1.8.8", "garbage", "3"};
    for (const std::string &v : bad)
        EXPECT_THROW(tb_check_guile_version(v.c_str()), tb_fatal_error) << v;
    EXPECT_NE(libguile_ver, nullptr);
}

// ------------------------------------------------------ prepared texts

class PreparedText : public SchemeBridge {
protected:
    // Uses the same file and line as the defaults of `eval_at`, so that reports from both ways can
    // be compared whole.
    static SCM eval_prepared(tb_scm_prepared &p, const char *text)
    {
        return tb_scm_eval_prepared(p, text, "t.tpl", 10);
    }
    static std::string shown(SCM v) { return tb_scm_to_text(scm_object_to_string(v, SCM_UNDEFINED)); }
    static std::string prepared_error_of(tb_scm_prepared &p, const char *text)
    {
        try {
            eval_prepared(p, text);
        } catch (const tb_scheme_error &e) {
            return e.message;
        }
        return "(no error)";
    }
};

TEST_F(PreparedText, EveryEvaluationGivesWhatReadingAgainGives)
{
    // Results that change, as in the first two rows, show that the code runs again and no value is
    // kept. The third row sets prep-b back to 7 each time and so gives 8 three times.
    struct {
        const char *setup, *text;
        const char *shown[3];  // three evaluations in a row
    } const cases[] = {
        {"(define prep-n 0)", "(set! prep-n (+ prep-n 1)) prep-n", {"1", "2", "3"}},
        {"", "(define prep-a (if (defined? 'prep-a) (+ prep-a 1) 1)) prep-a", {"1", "2", "3"}},
        {"", "(begin (define prep-b 7)) (set! prep-b (+ prep-b 1)) prep-b", {"8", "8", "8"}},
        {"", "((@ (guile) define) prep-d 6) prep-d", {"6", "6", "6"}},
        // Syntax made by an earlier form of the same text, and the
        // template's own syntax that expands into a definition.
        {"", "(define-syntax prep-twice (syntax-rules () ((_ x) (* 2 x)))) (prep-twice 4)", {"8", "8", "8"}},
        {"(define-syntax prep-def (syntax-rules () ((_ n v) (define n v))))", "(prep-def prep-c 5) prep-c",
         {"5", "5", "5"}},
        {"", "(let loop ((i 0) (acc '())) (if (= i 3) (reverse acc) (loop (+ i 1) (cons i acc))))",
         {"(0 1 2)", "(0 1 2)", "(0 1 2)"}},
        {"", "(begin)", {"#<unspecified>", "#<unspecified>", "#<unspecified>"}},
        {"", "; only a comment\n", {"#<unspecified>", "#<unspecified>", "#<unspecified>"}},
        {"", "1 2 3", {"3", "3", "3"}},
    };
    for (auto c : cases) {
        eval_at(c.setup);
        // A fresh handle for each row, since a handle stands for one text. It tests true once an
        // evaluation has succeeded.
        tb_scm_prepared p;
        for (const char *want : c.shown)
            EXPECT_EQ(shown(eval_prepared(p, c.text)), want) << c.text;
        EXPECT_TRUE(p) << c.text;
    }
    // Definitions made by prepared texts are top-level.
    EXPECT_EQ(eval_display("(list prep-a prep-b prep-c prep-d)"), "(3 8 5 6)");
}

TEST_F(PreparedText, TheTextIsReadOnce)
{
    // The reader extension counts its uses and puts the count into the text it reads. Reading
    // again would therefore both raise the counter and change the value: the first text stays 1
    // and the second stays 2 through three evaluations each.
    eval_at("(define prep-reads 0)"
            "(read-hash-extend #\\y (lambda (c port) (set! prep-reads (+ prep-reads 1)) prep-reads))");
    for (const char *text : {"#y", "(define prep-read #y) prep-read"}) {
        tb_scm_prepared p;
        std::string first = shown(eval_prepared(p, text));
        EXPECT_EQ(shown(eval_prepared(p, text)), first) << text;
        EXPECT_EQ(shown(eval_prepared(p, text)), first) << text;
    }
    EXPECT_EQ(eval_display("prep-reads"), "2");
}

TEST_F(PreparedText, AProcedureRunsOnlyInTheModuleItWasMadeIn)
{
    // The new module does not see definitions made in the user module. It is given its own
    // `prep-where`, and also `prep-user`, without which the text that switches back could not be
    // evaluated there.
    eval_at("(define (prep-where) 'user)"
            "(define prep-user (current-module))"
            "(define prep-other (make-fresh-user-module))"
            "(module-define! prep-other 'prep-where (lambda () 'other))"
            "(module-define! prep-other 'prep-user prep-user)");
    tb_scm_prepared p;
    EXPECT_EQ(shown(eval_prepared(p, "(prep-where)")), "user");
    eval_at("(set-current-module prep-other)");
    // One handle with the same text must follow the current module, so the procedure made for the
    // user module may not answer here.
    EXPECT_EQ(shown(eval_prepared(p, "(prep-where)")), "other");
    eval_at("(set-current-module prep-user)");
    EXPECT_EQ(shown(eval_prepared(p, "(prep-where)")), "user");
}

TEST_F(PreparedText, ErrorsReportWhatReadingAgainReports)
{
    // prep-v is first a pair holding a vector, then the number 1: every
    // text succeeds once, then fails.
    const char *texts[] = {
        "(car prep-v)",
        "(define prep-e (car prep-v))",
        "(car prep-v) (car prep-v)",
        "(vector-ref (if (pair? prep-v) (car prep-v) prep-v) 0)",
        "(if (zero? (if (pair? prep-v) 0 \"a\")) 'z 'n)",
        "(if (> (if (pair? prep-v) 1 \"a\") 0) 'p 'n)",
        "(+ 1 (if (pair? prep-v) 1 \"a\"))",
        "(string-length (if (pair? prep-v) \"ab\" 1))",
        "(if (pair? prep-v) 1 (error \"no pair:\" prep-v))",
        "(if (pair? prep-v) 1 no-such-variable)",
    };
    for (const char *text : texts) {
        eval_at("(define prep-v (list (vector 1)))");
        // The first evaluation succeeds and prepares the text; only then is prep-v changed, so the
        // error arises in prepared code.
        tb_scm_prepared p;
        eval_prepared(p, text);
        eval_at("(set! prep-v 1)");
        // Reading the text anew gives the expected report, and the prepared one must equal it to
        // the last character, quoted source text included.
        std::string unprepared = scheme_error_of(text);
        EXPECT_NE(unprepared.find(std::string("error in t.tpl line 10:  ") + text + "\n"), std::string::npos)
            << unprepared;
        EXPECT_EQ(prepared_error_of(p, text), unprepared) << text;
    }
}

TEST_F(PreparedText, ANewBindingShadowingAnImportedNameIsSeen)
{
    tb_scm_prepared p;
    EXPECT_EQ(shown(eval_prepared(p, "(string-pad \"x\" 2)")), "\" x\"");
    // The name was imported when the text was prepared. The new top-level binding has to win over
    // it, and it stays in place for the tests that follow.
    eval_at("(define (string-pad s n) 'padded)");
    EXPECT_EQ(shown(eval_prepared(p, "(string-pad \"x\" 2)")), "padded");
}

TEST_F(PreparedText, AFailedFirstEvaluationPreparesNothing)
{
    eval_at("(define prep-w 1)");
    tb_scm_prepared p;
    EXPECT_THROW(eval_prepared(p, "(car prep-w)"), tb_scheme_error);
    // A failed first run leaves the handle empty, so the next evaluation reads the text again and
    // prepares it once it succeeds.
    EXPECT_FALSE(p);
    eval_at("(set! prep-w '(2))");
    EXPECT_EQ(shown(eval_prepared(p, "(car prep-w)")), "2");
    EXPECT_TRUE(p);
}

TEST_F(PreparedText, ExitAndCxxExceptionsLeavePreparedProcedures)
{
    // With prep-stop false each text is prepared normally; with it true the same prepared code has
    // to leave by an exit request or a fatal error. The third text also checks that Scheme's
    // catch-all does not stop the fatal error.
    const char *texts[] = {
        "(if prep-stop (exit 3) 'going)",
        "(if prep-stop (test-fatal) 'going)",
        "(catch #t (lambda () (if prep-stop (test-fatal) 'going)) (lambda a 'caught))",
        "(define prep-f (if prep-stop (test-fatal) 'going)) prep-f",
    };
    for (const char *text : texts) {
        eval_at("(define prep-stop #f)");
        tb_scm_prepared p;
        EXPECT_EQ(shown(eval_prepared(p, text)), "going") << text;
        eval_at("(set! prep-stop #t)");
        destroyed = 0;
        try {
            eval_prepared(p, text);
            ADD_FAILURE() << text << " returned";
        } catch (const tb_exit_request &e) {
            EXPECT_EQ(e.status, 3) << text;
        } catch (const tb_fatal_error &) {
            EXPECT_EQ(destroyed, 1) << text;
        }
    }
    EXPECT_EQ(eval_display("(+ 1 1)"), "2");
}

TEST_F(PreparedText, HandlesKeepTheirTextsThroughCollectionsAndReuse)
{
    // Each text names a different number, so a handle mixed up with another one gives a wrong
    // result at once.
    auto text_of = [](int n) { return "(string->number \"" + std::to_string(n) + "\")"; };
    std::vector<tb_scm_prepared> kept(300);
    for (int n = 0; n < 300; ++n)
        eval_prepared(kept[n], text_of(n).c_str());
    // Gives up every second handle, 150 in all, so that the 200 made next can take over what was
    // released while the odd ones stay in use.
    for (int n = 0; n < 300; n += 2)
        kept[n] = tb_scm_prepared();
    scm_gc();
    std::vector<tb_scm_prepared> more(200);
    for (int n = 0; n < 200; ++n)
        eval_prepared(more[n], text_of(1000 + n).c_str());
    scm_gc();
    for (int n = 1; n < 300; n += 2)
        ASSERT_EQ(scm_to_int(eval_prepared(kept[n], "")), n);
    for (int n = 0; n < 200; ++n)
        ASSERT_EQ(scm_to_int(eval_prepared(more[n], "")), 1000 + n);
}

}  // namespace

// A text that only calls pure procedures on literals gives what Scheme
// gives, follows a redefinition of any name it calls, and fails as Scheme
// fails: a Scheme error runs the text again in Scheme for Guile's report,
// any other exception passes at once.
TEST_F(PreparedText, DirectCallsGiveWhatSchemeGives)
{
    // Calls are nested in the third row: "A" becomes "AA", then "aa", then "aaaa". Twelve
    // arguments test a long rest list, and the last row has a procedure that accepts a number and
    // returns the undefined value.
    const char *cases[][2] = {
        {"(test-pure-twice \"ab\")", "\"abab\""},
        {"(string-upcase (test-pure-twice \"ab\"))", "\"ABAB\""},
        {"(test-pure-twice (string-downcase (test-pure-twice \"A\")))", "\"aaaa\""},
        {"(get \"no-such-name\" \"alt\")", "\"alt\""},
        {"(test-pure-count)", "0"},
        {"(test-pure-count 1 2 3 4 5 6 7 8 9 10 11 12)", "12"},
        {"(string-upcase 12)", "#<undefined>"},
    };
    for (auto &c : cases) {
        tb_scm_prepared p;
        // Repeated so that both the evaluation that prepares the text and the later ones that use
        // it are compared.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shown(eval_prepared(p, c[0])), c[1]) << c[0] << " evaluation " << i;
    }
}

TEST_F(PreparedText, DirectCallsFollowRedefinitions)
{
    // Keeps the original procedure so that the last step can bring it back, for this test and for
    // those after it.
    eval_at("(define saved-twice test-pure-twice)");
    tb_scm_prepared p;
    const char *text = "(test-pure-twice \"ab\")";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shown(eval_prepared(p, text)), "\"abab\"");
    // Assignment and a new top-level definition are both tried, because either can change what the
    // name means after the text was prepared.
    eval_at("(set! test-pure-twice (lambda (s) \"set\"))");
    EXPECT_EQ(shown(eval_prepared(p, text)), "\"set\"");
    eval_at("(define (test-pure-twice s) \"defined\")");
    EXPECT_EQ(shown(eval_prepared(p, text)), "\"defined\"");
    eval_at("(set! test-pure-twice saved-twice)");
    EXPECT_EQ(shown(eval_prepared(p, text)), "\"abab\"");
}

TEST_F(PreparedText, DirectCallsFailAsSchemeFails)
{
    struct {
        const char *text;
        const char *report;
    } const cases[] = {
        {"(test-pure-raise \"x\")", "In procedure test-pure-raise: pure boom"},
        {"(test-pure-twice (test-pure-raise \"x\"))", "In procedure test-pure-raise: pure boom"},
        {"(test-pure-twice 5)", "test-pure-twice: Wrong type argument in position 1 (expecting string): 5"},
    };
    for (auto &c : cases) {
        // The report of the plain evaluation is both checked for its wording and used as the
        // expected text for all three tries with the handle.
        std::string unprepared = scheme_error_of(c.text);
        EXPECT_NE(unprepared.find(c.report), std::string::npos) << unprepared;
        tb_scm_prepared p;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(prepared_error_of(p, c.text), unprepared) << c.text;
    }

    tb_scm_prepared p;
    // Both counters are cleared here because the rows above raised them through `test-pure-raise`
    // and `test-pure-twice`.
    destroyed = 0;
    pure_calls = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(eval_prepared(p, "(test-pure-fatal)"), tb_fatal_error);
    EXPECT_EQ(destroyed, 3);
    // Three evaluations give three calls: a fatal error must not lead to a second run in Scheme,
    // which would repeat the call and raise the count.
    EXPECT_EQ(pure_calls, 3);  // never called twice
}
