/*
 * Checks how an expression macro is encoded when it is loaded, and how its text and Scheme values
 * turn into output. loaded_macro builds a template with one macro by hand; its load() runs the
 * loader and makes the macro current, after which eval_mac_expr can evaluate it. The Scheme tests
 * work in an interpreter booted once per suite, so what one of them defines can still be there for
 * the next. Emit puts two temporary files on the output stack and reads back what arrived in each.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "carvex.h"
#include "engine/funcEval.h"
#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "guile/expGuile.h"
#include "run/tembrel.h"

#include "test_support.h"

namespace {

// A template record with one macro slot and a text area, as the body parser
// hands it to a loader: the macro's argument text and length in
// md_txt_off/md_res.
class loaded_macro {
public:
    // Until the loader runs, md_txt_off holds the address of the source text instead of an offset,
    // so the copy in src_ must live as long as the macro. The text area is zeroed and has room for
    // twice the argument, and td_scan starts at its second byte because offset 0 stands for no
    // text.
    explicit loaded_macro(const std::string &arg) : src_(arg)
    {
        size_t text_size = 2 * arg.size() + 16;
        size_t size = sizeof(templ_t) + sizeof(macro_t) + text_size;
        mem_.reset(static_cast<char *>(std::calloc(1, size)));
        tpl_ = reinterpret_cast<templ_t *>(mem_.get());
        tpl_->td_size = size;
        tpl_->td_mac_ct = 1;
        tpl_->td_file = "t.tpl";
        tpl_->td_text = reinterpret_cast<char *>(&tpl_->td_macros[1]);
        tpl_->td_name = tpl_->td_text;
        tpl_->td_scan = tpl_->td_text + 1;
        mac_ = &tpl_->td_macros[0];
        mac_->md_code = FTYP_EXPR;
        mac_->md_line = 3;
        mac_->md_txt_off = reinterpret_cast<uintptr_t>(src_.data());
        mac_->md_res = src_.size();
    }
    void load()
    {
        current_tpl = tpl_;
        cur_macro = mac_;
        const char *scan = src_.data() + src_.size();
        // Loading an expression uses up one macro slot, so the loader returns the slot after it.
        // The globals are set first because the error reports and eval_mac_expr work on the
        // current macro.
        EXPECT_EQ(mLoad_Expr(tpl_, mac_, &scan), mac_ + 1);
    }
    // Valid only after load(): before it md_res is still the length of the text.
    unsigned code() const { return unsigned(mac_->md_res); }
    macro_t *mac() const { return mac_; }
    char *text_in_place() const { return tpl_->td_text + mac_->md_txt_off; }
    std::string name() const { return mac_->md_name_off ? tpl_->td_text + mac_->md_name_off : "(none)"; }
    std::string text() const { return mac_->md_txt_off ? tpl_->td_text + mac_->md_txt_off : "(none)"; }
    std::string alternate() const
    {
        // md_end_idx is read as a text offset only when the flag says that there is a second
        // expression.
        return (code() & EXPR_HAS_ALTERNATE) ? tpl_->td_text + mac_->md_end_idx : "(none)";
    }

private:
    std::string src_;
    std::unique_ptr<char, decltype(&std::free)> mem_{nullptr, &std::free};
    templ_t *tpl_ = nullptr;
    macro_t *mac_ = nullptr;
};

class ExprLoad : public ::testing::Test {
protected:
    void SetUp() override { option_strequate("_-^"); }
    void TearDown() override
    {
        current_tpl = nullptr;
        cur_macro = nullptr;
    }
};

// The codes can be read digit by digit. The lowest is the kind of the text: 1 Scheme, 2 shell, 3
// string. The next is the kind of the alternate. On top come 0x100 for `-`, 0x200 for `?`, 0x400
// for `%` and 0x800 when there is no name. So `?name (a)` with `b` in back-quotes is 0x200 + 0x20
// + 1 = 0x221, and `?%name` with two strings is 0x633.
TEST_F(ExprLoad, EncodesEveryForm)
{
    struct {
        const char *src;
        unsigned code;
        const char *name, *text, *alt;
    } const cases[] = {
        {"(+ 1 2)", 0x801, "(none)", "(+ 1 2)", "(none)"},
        {";; note\n(+ 1 2)", 0x801, "(none)", "(+ 1 2)", "(none)"},
        {"`echo hi`", 0x802, "(none)", "echo hi", "(none)"},
        {"{ echo hi; }", 0x802, "(none)", "{ echo hi; }", "(none)"},
        {"\"a\\tb\"", 0x803, "(none)", "a\tb", "(none)"},
        {"'a\\'b'", 0x803, "(none)", "a'b", "(none)"},
        {"name", 0x000, "name", "(none)", "(none)"},
        {"Opt-Name (string-upcase \"x\")", 0x001, "opt_name", "(string-upcase \"x\")", "(none)"},
        {"a.b[2] ;c\n(x)", 0x001, "a.b[2]", ";c\n(x)", "(none)"},
        {"name `date`", 0x002, "name", "date", "(none)"},
        {"name 'quoted'", 0x003, "name", "quoted", "(none)"},
        {"name plain words", 0x003, "name", "plain words", "(none)"},
        {".name 'x'", 0x003, ".name", "x", "(none)"},
        {"-name 'x'", 0x103, "name", "x", "(none)"},
        {"?name 'yes' 'no'", 0x233, "name", "yes", "no"},
        {"?name (a)\n\t`b`", 0x221, "name", "(a)", "b"},
        {"?%name '[%s]' none", 0x633, "name", "[%s]", "none"},
        {"%name '[%-5.2s]'", 0x403, "name", "[%-5.2s]", "(none)"},
        {"%name '%4095s'", 0x403, "name", "%4095s", "(none)"},
    };
    for (auto c : cases) {
        loaded_macro m(c.src);
        m.load();
        EXPECT_EQ(m.code(), c.code) << c.src;
        EXPECT_EQ(m.name(), c.name) << c.src;
        EXPECT_EQ(m.text(), c.text) << c.src;
        EXPECT_EQ(m.alternate(), c.alt) << c.src;
    }
}

// A format must hold exactly one `%s` conversion, and its width may not come from an argument. The
// width limit lies between the `%4095s` accepted above and the `%-4096s` refused here; the longest
// number checks that an overflowing width is refused as well.
TEST_F(ExprLoad, RejectsMalformedMacros)
{
    struct {
        const char *src, *message;
    } const cases[] = {
        {"", "The INCLUDE macro requires a file name"},
        {"-name", "No text for unfound value"},
        {"?name", "No text for unfound value"},
        {"?name 'yes'", "`?' needs two expressions"},
        {"?name 'yes'(no)", "No space between expressions"},
        {"-9abc 'x'", "Invalid definition name"},
        {"%name '%d'", "Invalid format"},
        {"%name '%s%s'", "Invalid format"},
        {"%name '%*s'", "Invalid format"},
        {"%name '%2147483647s'", "Invalid format"},
        {"%name '%-4096s'", "Invalid format"},
        {"%name '%99999999999999999999s'", "Invalid format"},
    };
    for (auto c : cases) {
        loaded_macro m(c.src);
        // The report goes to stderr and the exception only ends the load, so both are checked.
        testing::internal::CaptureStderr();
        EXPECT_THROW(m.load(), tb_fatal_error) << c.src;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.src << ": " << err;
    }
}

class SchemeDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { boot_scheme_for_tests(); }
    static SCM value(const char *text) { return tb_scm_c_eval_string_from_file_line(text, "t.tpl", 1); }
};

// Lists and vectors show a fixed marker instead of their contents, while the unspecified value and
// the end-of-file object show nothing. 4294967295, or 2^32 - 1, is the largest number displayed;
// the next one up is an error in a test below.
TEST_F(SchemeDisplay, ShowsEveryKindOfValue)
{
    struct {
        const char *text, *shown;
    } const cases[] = {
        {"#t", "1"},
        {"#f", "0"},
        {"'abc", "abc"},
        {"\"str\"", "str"},
        {"\"\"", ""},
        {"#\\x", "x"},
        {"#(1 2)", "** Vector **"},
        {"'(1 2)", "** Pair **"},
        {"'()", "** LIST **"},
        {"0", "0"},
        {"4294967295", "4294967295"},
        {"(if #f #f)", ""},
        {"the-eof-object", ""},
    };
    for (auto c : cases)
        EXPECT_STREQ(scm2display(value(c.text)), c.shown) << c.text;
}

// A macro's Scheme text is read at its first evaluation, once more to be
// prepared at its second, and no more while it stays the same in place; a
// text changed in place, or whose template was unloaded, starts over.
TEST_F(SchemeDisplay, MacroTextsAreReadNoMoreOncePrepared)
{
    // `#Z` reads as a running count of how often it has been read, so the sum shows at which read
    // the evaluated form was made.
    value("(define macro-reads 0)"
          "(read-hash-extend #\\Z (lambda (c port) (set! macro-reads (+ macro-reads 1)) macro-reads))");
    loaded_macro m("(+ 0 #Z)");
    m.load();
    auto three_evaluations = [] {
        std::string shown;
        for (int i = 0; i < 3; ++i) {
            int allocated = 0;
            // The text is copied into the string at once, before the next evaluation can touch it.
            shown += std::string(eval_mac_expr(&allocated)) + " ";
            EXPECT_EQ(allocated, 0);
        }
        return shown;
    };
    // The first evaluation reads the text (1), the second reads it again and prepares it (2), the
    // third reuses that form and stays at 2.
    EXPECT_EQ(three_evaluations(), "1 2 2 ");
    // Index 3 is the `0` of `(+ 0 #Z)`. The changed text is read for the third and fourth time,
    // giving 9 + 3 = 12 and 9 + 4 = 13.
    m.text_in_place()[3] = '9';
    EXPECT_EQ(three_evaluations(), "12 13 13 ");
    // The text stays the same here, so only the unload can cause the two new reads, 9 + 5 and 9 +
    // 6.
    mUnload_Expr(m.mac());
    EXPECT_EQ(three_evaluations(), "14 15 15 ");
    mUnload_Expr(m.mac());
    // This fixture does not clear the globals itself, and m is about to go out of scope.
    current_tpl = nullptr;
    cur_macro = nullptr;
}

TEST_F(SchemeDisplay, ProceduresShowAStableIdentifier)
{
    SCM car = value("car");
    // Kept as a copy, so the comparisons hold even if a later call writes to the same buffer.
    std::string first = scm2display(car);
    EXPECT_EQ(first.rfind("** Procedure 0x", 0), 0u) << first;
    EXPECT_EQ(first, scm2display(car));
    EXPECT_NE(first, scm2display(value("cdr")));
}

// These have to be Scheme errors, not fatal ones, and the message must quote the number.
// 4294967296 is one above the largest value displayed.
TEST_F(SchemeDisplay, NumbersOutsideUnsigned32BitsAreSchemeErrors)
{
    const char *cases[] = {"-1", "4294967296", "1.5", "1/2"};
    for (const char *text : cases) {
        try {
            scm2display(value(text));
            ADD_FAILURE() << text << " was displayed";
        } catch (const tb_scheme_error &e) {
            EXPECT_NE(e.message.find(text), std::string::npos) << e.message;
        }
    }
}

// `(` and `;` lead to Scheme, a back-quote to the shell, a quote to a string with its escapes
// resolved, and anything else is taken as plain text. The newline that echo adds is removed.
// Results are compared in written form, so the tab shows as `\t` again.
TEST_F(SchemeDisplay, ArgumentTextsAreEvaluatedByTheirFirstCharacter)
{
    struct {
        const char *text, *value;
    } const cases[] = {
        {"(string-append \"a\" \"b\")", "\"ab\""},
        {";; comment\n(+ 1 2)", "3"},
        {"`echo from-shell`", "\"from-shell\""},
        {"`true`", "\"\""},
        {"'it\\'s'", "\"it's\""},
        {"\"tab\\there\"", "\"tab\\there\""},
        {"plain words", "\"plain words\""},
    };
    for (auto c : cases) {
        SCM v = eval(c.text);
        EXPECT_EQ(tb_scm_to_text(scm_object_to_string(v, SCM_UNDEFINED)), c.value) << c.text;
    }
}

// emit writes to the entries of the output stack.
class Emit : public SchemeDisplay {
protected:
    // Links top_ above bottom_ and makes it the current output. The old stack is saved, because
    // both entries belong to the fixture and go away with it.
    void SetUp() override
    {
        bottom_ = {0, nullptr, std::tmpfile(), "bottom"};
        top_ = {0, &bottom_, std::tmpfile(), "top"};
        saved_ = cur_fpstack;
        cur_fpstack = &top_;
    }
    void TearDown() override
    {
        cur_fpstack = saved_;
        std::fclose(top_.stk_fp);
        std::fclose(bottom_.stk_fp);
    }
    static std::string contents(FILE *fp)
    {
        // Switching a stream from writing to reading needs a flush or a repositioning in between;
        // the rewind also goes back to the first byte.
        std::fflush(fp);
        std::rewind(fp);
        std::string s;
        for (int c; (c = std::fgetc(fp)) != EOF;)
            s += char(c);
        return s;
    }
    out_stack_t bottom_{}, top_{};
    out_stack_t *saved_ = nullptr;
};

// A number as a direct argument picks the output, counted down from the top: `1` sends "b" to the
// bottom file and `0` returns to the top for "c". Inside a list a number is printed instead, so
// `(2 #\y)` gives `2y`. The unspecified value and the empty list add nothing, and `#t` adds `1`.
TEST_F(Emit, WritesValuesAndNumbersSelectTheOutput)
{
    EXPECT_TRUE(SCM_UNBNDP(value("(emit \"a\" 1 \"b\" 0 \"c\")")));
    value("(emit '(\"x\" (2 #\\y)) (if #f #f) '() #t)");
    EXPECT_EQ(contents(top_.stk_fp), "acx2y1");
    EXPECT_EQ(contents(bottom_.stk_fp), "b");
}

// With two entries on the stack, ports 0 and 1 exist and 2 runs past the bottom.
TEST_F(Emit, APortBelowTheStackIsFatal)
{
    testing::internal::CaptureStderr();
    EXPECT_THROW(value("(emit 2 \"lost\")"), tb_fatal_error);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid emission port: 2"), std::string::npos);
}

}  // namespace
