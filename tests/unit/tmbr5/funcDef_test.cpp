// Invocation arguments, per-invocation values, and the frames and scopes
// that invocations and includes leave behind on every way out.
#include "engine/funcDef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "defs/defLoad.h"
#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "library/expr.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "template/tpLoad.h"
#include "test_support.h"

namespace {

using namespace tpl_test;

// One invocation macro whose argument text sits in a template's text area.
class invocation_macro {
public:
    // Builds a template record, its single macro and the text area in one zeroed buffer, in that
    // order. The zeroes end the argument text and clear the fields not set here. The pointers lead
    // into store_, so it must not be resized after this.
    explicit invocation_macro(const std::string &args)
    {
        store_.assign(sizeof(templ_t) + sizeof(macro_t) + args.size() + 16, '\0');
        tpl_ = reinterpret_cast<templ_t *>(store_.data());
        tpl_->td_mac_ct = 1;
        tpl_->td_file = "a.tpl";
        tpl_->td_text = reinterpret_cast<char *>(tpl_->td_macros + 1);
        // The text goes in at offset 1 because offset 0 means that the macro has no text, which is
        // what an empty argument string sets below.
        std::memcpy(tpl_->td_text + 1, args.data(), args.size());
        mac_ = tpl_->td_macros;
        mac_->md_code = FTYP_DEFINE;
        mac_->md_line = 7;
        mac_->md_txt_off = args.empty() ? 0 : 1;
        current_tpl = tpl_;
        cur_macro = mac_;
    }
    // Unloading has to come first, while store_ still holds the macro. The globals are then
    // cleared so that they do not point into a released buffer.
    ~invocation_macro()
    {
        mUnload_Define(mac_);
        current_tpl = nullptr;
        cur_macro = nullptr;
    }
    void parse() { parse_mac_args(tpl_, mac_); }
    macro_t *mac() { return mac_; }

    // "name[index]=value" per entry along the chains; a computed value is
    // shown in braces.
    std::string entries() const
    {
        // After parsing, md_res holds the address of the argument array, or 0 when there are no
        // arguments, which gives an empty string here. The outer loop goes from name to name over
        // de_next, the inner one through the repeats of a name over de_twin.
        std::string out;
        auto *args = reinterpret_cast<def_list_t *>(mac_->md_res);
        for (def_ent_t *first = args ? &args[0].de : nullptr; first; first = first->de_next) {
            for (def_ent_t *de = first; de; de = de->de_twin) {
                // The cast from the entry to its def_list_t holds only as long as `de` is the
                // first member of that type.
                const def_list_t &arg = *reinterpret_cast<def_list_t *>(de);
                out += out.empty() ? "" : " ";
                out += std::string(de->de_name) + "[" + std::to_string(de->de_index) + "]=";
                out += arg.computed_expr ? "{" + std::string(arg.computed_expr) + "}" : std::string(de->de_val.dvu_text);
            }
        }
        return out;
    }

private:
    std::vector<char> store_;
    templ_t *tpl_;
    macro_t *mac_;
};

class MacroArgs : public testing::Test {
protected:
    void SetUp() override { reset_engine(); }
    void TearDown() override { release_engine(); }
};

// Entries are ordered by name, and repeats keep the order of the text as their index. Names are
// folded before they are compared: in `B=1 a=2 b=3` the `B` and `b` become twins, b[0]=1 and
// b[1]=3, behind `a`. A name without `=` gets an empty value.
TEST_F(MacroArgs, SortedByNameWithRepeatsAsTwins)
{
    // White space and a `;` comment after `=` are skipped before the value is read, so `a=`
    // followed by ` b=1` is one entry with the value `b=1`. Scheme and shell texts are stored, not
    // run; the shell text keeps its opening back-quote, which marks its kind, and loses the
    // closing one.
    struct {
        const char *text, *entries;
    } const cases[] = {
        {"a=1 b='two' a=3", "a[0]=1 a[1]=3 b[0]=two"},
        {"flag", "flag[0]="},
        {"z y\tx\n", "x[0]= y[0]= z[0]="},
        {"B=1 a=2 b=3", "a[0]=2 b[0]=1 b[1]=3"},
        {"Opt-Name = \"t\\tb\"", "opt_name[0]=t\tb"},
        {"w=word x=(string-upcase \"q r\") y=`echo \"a b\"`",
         "w[0]=word x[0]={(string-upcase \"q r\")} y[0]={`echo \"a b\"}"},
        {"a=;note\n'q r' b=2", "a[0]=q r b[0]=2"},
        {"a=;only a note", "a[0]="},
        {"a= b=1", "a[0]=b=1"},  // white space may follow "="
        {"a=1b=2", "a[0]=1b=2"},
    };
    for (const auto &c : cases) {
        invocation_macro m(c.text);
        m.parse();
        EXPECT_EQ(m.entries(), c.entries) << c.text;
        EXPECT_NE(m.mac()->md_txt_off, 0u) << c.text;
    }
}

// For three `v` and one `w` the array holds v0, v1, v2, w. The first twin points to the last
// through de_etwin, and de_ptwin leads back one step at a time. Only the first twin carries
// de_next, so a walk over the names has to start from it.
TEST_F(MacroArgs, TwinChainsLinkBothWays)
{
    invocation_macro m("v=1 v=2 v=3 w=4");
    m.parse();
    // md_sib_idx is the number of entries. It is asserted because the lines below index the array
    // up to 3.
    ASSERT_EQ(m.mac()->md_sib_idx, 4);
    auto *args = reinterpret_cast<def_list_t *>(m.mac()->md_res);
    def_ent_t *v = &args[0].de;
    EXPECT_EQ(v->de_etwin, &args[2].de);
    EXPECT_EQ(args[2].de.de_ptwin, &args[1].de);
    EXPECT_EQ(args[1].de.de_ptwin, v);
    EXPECT_EQ(v->de_next, &args[3].de);
    EXPECT_EQ(args[1].de.de_next, nullptr);
    EXPECT_EQ(args[3].de.de_etwin, nullptr);  // a single entry has no chain
    EXPECT_EQ(args[3].de.de_next, nullptr);
}

// Zero for both the array and its length is the form that entries() takes as no arguments.
TEST_F(MacroArgs, NoTextGivesNoArray)
{
    invocation_macro m("");
    m.parse();
    EXPECT_EQ(m.mac()->md_res, 0u);
    EXPECT_EQ(m.mac()->md_sib_idx, 0);
}

// The report counts arguments from 1 and shows the text from the entry at fault onward: in `a=1 +b
// c` it names argument 2 and prints `+b c`. A quoted or parenthesised value has to be followed by
// white space or the end.
TEST_F(MacroArgs, MalformedEntriesAreFatal)
{
    struct {
        const char *text, *message;
    } const cases[] = {
        {"9x", "On macro argument # 1:\n9x\nError in template a.tpl, line 7\n\tno macro arg name\n"},
        {"a=1 +b c", "On macro argument # 2:\n+b c\n"},
        {"a+", "name not followed by '='"},
        {"a='1'b", "no space separating entries"},
        {"a=(x)b", "no space separating entries"},
    };
    processing_state = PROC_STATE_EMITTING;
    for (const auto &c : cases) {
        // The macro lives outside the lambda, so its destructor also has to unload arguments whose
        // parsing broke off halfway.
        invocation_macro m(c.text);
        EXPECT_NE(fatal_message([&] { m.parse(); }).find(c.message), std::string::npos) << c.text;
    }
}

// Templates run to the file t.out.
class Invocations : public testing::Test {
protected:
    static void SetUpTestSuite() { boot_scheme_for_tests(); }
    // The base name `t` together with the suffix that run() puts in the template marker gives the
    // output file t.out. Resetting the definition context to the root keeps a scope set by an
    // earlier row out of the next one.
    void SetUp() override
    {
        reset_engine();
        tembrelOptions.ox_state[OPT_IDX_BASE_NAME].ov_arg = "t";
        tembrelOptions.ox_state[OPT_IDX_WRITABLE].ov_count = 1;
        curr_def_ctx = root_def_ctx;
    }
    void TearDown() override
    {
        if (tpl_ != nullptr)
            tpl_unload(tpl_);
        // Templates made by DEFINE are linked through td_scan. The head moves on before the
        // unload, because the link is stored in the record being released.
        while (named_tpls != nullptr) {
            templ_t *named = named_tpls;
            named_tpls = reinterpret_cast<templ_t *>(named->td_scan);
            tpl_unload(named);
        }
        release_engine();
    }

    // The loaded template is kept in tpl_ so that TearDown can release it even when processing
    // fails. Loading has to be finished before the state changes to emitting.
    std::string run(const std::string &body)
    {
        tpl_ = load_template("[+ tembrel5 template out +]" + body, "t.tpl");
        processing_state = PROC_STATE_EMITTING;
        process_tpl(tpl_);
        return read_file("t.out");
    }

    // Held as a member, so the work directory lasts until the fixture is destroyed, after
    // TearDown. The tests read and write their files by relative name.
    std::shared_ptr<void> dir_ = enter_work_dir();
    templ_t *tpl_ = nullptr;
};

// Each level prints `lvl` before and after the inner call, and the second print shows that its own
// value came back. The counter d is global and goes from 0 to 4: at level 3 it has become 4, the
// IF fails, and the output turns round as `<33>2>1>0>`. The `begin` returns an empty string so
// that the assignment itself prints nothing.
TEST_F(Invocations, EachLevelOfARecursionKeepsItsOwnArguments)
{
    EXPECT_EQ(run("[+ (define d 0) +]"
                  "[+ DEFINE rec +][+ (begin (set! d (+ d 1)) \"\") +]<[+ lvl +]"
                  "[+ IF (< d 4) +][+ rec lvl=(number->string d) +][+ ENDIF +][+ lvl +]>[+ ENDDEF +]"
                  "[+ rec lvl=(number->string d) +]"),
              "<0<1<2<33>2>1>0>");
}

// FOR runs one and the same invocation macro three times, so a value kept from the first run would
// show as `1,1,1,`. The shell row counts up only because the three commands share one shell
// process. Negative numbers and fractions are written out, while a symbol gives empty text and
// leaves just the commas.
TEST_F(Invocations, ComputedValuesAreComputedAtEachInvocation)
{
    struct {
        const char *arg, *out;
    } const cases[] = {
        {"n=`c=$((${c:-0}+1)); echo $c`", "1,2,3,"},
        {"n=(begin (set! k (+ k 1)) k)", "1,2,3,"},
        {"n=(begin (set! k (+ k 1)) (- 0 k))", "-1,-2,-3,"},
        {"n=(begin (set! k (+ k 1)) (/ k 2))", "1/2,1,3/2,"},
        {"n=(begin (set! k (+ k 1)) 'sym)", ",,,"},
        {"n=;counted\n(begin (set! k (+ k 1)) (number->string k))", "1,2,3,"},
    };
    for (const auto &c : cases) {
        SetUp();
        // The interpreter is booted once for the suite, so k outlives a row; defining it again
        // starts the count at 0.
        std::string body = std::string("[+ (define k 0) +][+ DEFINE show +][+ n +],[+ ENDDEF +]") +
                           "[+ FOR i IN a b c +][+ show " + c.arg + " +][+ ENDFOR +]";
        EXPECT_EQ(run(body), c.out) << c.arg;
        TearDown();
        // The framework calls TearDown once more after the test, and a pointer left here would
        // then be unloaded twice.
        tpl_ = nullptr;
    }
}

// The first load breaks off inside an open DEFINE and FOR, and the next must not inherit that
// state. In the second template `?y` asks whether y is defined: the plain `big` prints
// `onenothern`, and `big y`, where y is defined but empty, prints `oneyothery`.
TEST_F(Invocations, EachDefineLoadsFreshAfterOthersAndAfterAFailure)
{
    std::string msg = fatal_message([&] {
        load_template("[+ tembrel5 template +][+ DEFINE bad +][+ FOR x IN a +][+ x [+ +]", "bad.tpl");
    });
    EXPECT_NE(msg.find("macros cannot nest"), std::string::npos) << msg;
    // Empties the list after the failed load, so that the next template starts without named
    // templates.
    named_tpls = nullptr;
    EXPECT_EQ(run("[+ DEFINE big +][+ FOR x IN 1 2 +][+ CASE x +][+ == 1 +]one[+ * +]other[+ ESAC +]"
                  "[+ ?y 'y' 'n' +][+ ENDFOR +][+ ENDDEF +]"
                  "[+ DEFINE small +]s[+ x +][+ ENDDEF +][+ big +]|[+ small x=X +]|[+ big y +]"),
              "onenothern|sX|oneyothery");
}

// Only white space at the very end of the included text goes. If the last piece of text is nothing
// but white space, it vanishes completely, and `b` is followed directly by `>`. The included files
// use `{{ }}` marks of their own, which must not disturb the outer `[+ +]` ones.
TEST_F(Invocations, AnIncludedTemplateEndsWithoutItsFinalWhiteSpace)
{
    struct {
        const char *inc, *out;
    } const cases[] = {
        {"{{ tembrel5 template }}a{{ \"b\" }}c \n\t \n", "<abc>"},
        {"{{ tembrel5 template }}a{{ \"b\" }} \n ", "<ab>"},
        {"{{ tembrel5 template }}a{{ \"b\" }}", "<ab>"},
        {"{{ tembrel5 template }}a \n", "<a>"},
    };
    for (const auto &c : cases) {
        SetUp();
        write_file("inc.tpl", c.inc);
        EXPECT_EQ(run("\n<[+ INCLUDE \"inc.tpl\" +]>"), c.out) << c.inc;
        TearDown();
        tpl_ = nullptr;
    }
}

// Two suffixes mean two passes. The pass for `a` is given up inside a FOR within an include and
// must leave no t.a behind; the pass for `b` then includes another file and returns from it. The
// depth and the frame are checked at the end, since a leftover from the first pass would still
// show there.
TEST_F(Invocations, PassAbandonedInsideAnIncludeLeavesTheNextPassClean)
{
    loops_test::boot_with_test_procs();
    write_file("inc.tpl", "{{ tembrel5 template }}{{ FOR x IN 1 }}{{ (test-abandon-pass) }}{{ ENDFOR }}");
    write_file("ret.tpl", "{{ tembrel5 template }}kept{{ RETURN }}");
    tpl_ = load_template(
        "[+ tembrel5 template a b +][+ INCLUDE (if (string=? (suffix) \"a\") \"inc.tpl\" \"ret.tpl\") +]",
        "t.tpl");
    processing_state = PROC_STATE_EMITTING;
    process_tpl(tpl_);
    EXPECT_FALSE(std::filesystem::exists("t.a"));
    EXPECT_EQ(read_file("t.b"), "kept");
    EXPECT_EQ(include_depth, 0);
    EXPECT_EQ(curr_ivk_info, &root_ivk_info);
}

// A scope level that the template cannot have made.
class caller_scope {
public:
    // Has to be made after SetUp(), which sets the context back to the root and would remove this
    // level.
    caller_scope()
    {
        entry_.de_name = const_cast<char *>("outer");
        entry_.de_type = VALTYP_TEXT;
        entry_.de_val.dvu_text = const_cast<char *>("O");
        curr_def_ctx = {&entry_, &root_def_ctx};
    }
    // Compares addresses, not contents, so a rebuilt scope with an equal entry would not pass.
    bool current() const
    {
        return curr_def_ctx.dcx_defent == &entry_ && curr_def_ctx.dcx_prev == &root_def_ctx;
    }

private:
    def_ent_t entry_{};
};

// Covers RETURN out of a loop in a macro, RETURN out of a loop in an include, and a fatal error
// two invocations deep. In the last row m2 is called from inside the FOR of m, but a caller's loop
// does not count for BREAK, so it fails.
TEST_F(Invocations, CallerFrameAndScopeComeBackOnEveryWayOut)
{
    write_file("inc.tpl", "{{ tembrel5 template }}{{ FOR y IN 1 2 }}{{ RETURN }}{{ ENDFOR }}");
    struct {
        const char *body;
        bool fails;
    } const cases[] = {
        {"[+ DEFINE m +][+ FOR x IN 1 2 +][+ RETURN +][+ ENDFOR +][+ ENDDEF +][+ m a=1 +]", false},
        {"[+ INCLUDE \"inc.tpl\" +]", false},
        {"[+ DEFINE m +][+ FOR x IN 1 +][+ m2 b=(+ 1 1) +][+ ENDFOR +][+ ENDDEF +]"
         "[+ DEFINE m2 +][+ BREAK +][+ ENDDEF +][+ m a=1 +]",
         true},
    };
    for (const auto &c : cases) {
        SetUp();
        tpl_ = load_template(std::string("[+ tembrel5 template +]") + c.body, "t.tpl");
        processing_state = PROC_STATE_EMITTING;
        caller_scope scope;
        // Calls gen_block directly on the whole macro range, so the scope set up above is the one
        // the template runs in and has to hand back.
        std::string msg = fatal_message([&] { gen_block(tpl_, tpl_->td_macros, tpl_->td_macros + tpl_->td_mac_ct); });
        EXPECT_EQ(msg.find("Cannot break from outside a loop") != std::string::npos, c.fails) << c.body;
        EXPECT_TRUE(scope.current()) << c.body;
        EXPECT_EQ(curr_ivk_info, &root_ivk_info) << c.body;
        EXPECT_EQ(root_ivk_info.ii_jump, LOOP_JMP_OKAY) << c.body;
        EXPECT_EQ(include_depth, 0) << c.body;
        TearDown();
        tpl_ = nullptr;
    }
}

// The second row alternates between two macros, one called with an argument and one without, so
// the limit has to count nested invocations of both together. Afterwards the frame and include
// depth must be back at the root, although about a thousand levels were given up at once.
TEST_F(Invocations, RunawayRecursionEndsAtTheDepthLimit)
{
    write_file("self.tpl", "[+ tembrel5 template +][+ INCLUDE \"self.tpl\" +]");
    struct {
        const char *body, *message;
    } const cases[] = {
        {"[+ DEFINE r +][+ r +][+ ENDDEF +][+ r +]",
         "invocation of macro r nested more than 1000 deep: a macro that calls itself without end?"},
        {"[+ DEFINE a +][+ b x=1 +][+ ENDDEF +][+ DEFINE b +][+ a +][+ ENDDEF +][+ a +]",
         "nested more than 1000 deep"},
        {"[+ INCLUDE \"self.tpl\" +]",
         "INCLUDE of self.tpl nested more than 1000 deep: a template that includes itself without end?"},
    };
    for (const auto &c : cases) {
        SetUp();
        std::string msg = fatal_message([&] { run(c.body); });
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.body << "\n" << msg;
        EXPECT_EQ(curr_ivk_info, &root_ivk_info);
        EXPECT_EQ(include_depth, 0);
        TearDown();
        tpl_ = nullptr;
    }
}

}  // namespace
