// Definitions files with directives, parsed into trees: which entries the
// conditional sections, includes, #line, #shell and #define leave, with the
// file and line of every entry, and the report of every bad directive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "carvex.h"
#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// "name[index]@file:line='text'" or "...{members}" for every entry of a
// sibling list, twins in chain order.
std::string dump(const def_ent_t *list)
{
    std::string out;
    // The inner loop finishes a twin chain before the outer one moves on, so an entry whose twin
    // was defined after some other name still has that twin printed next to it: a, b, a comes out
    // as a[0] a[1] b[0]. Expected trees have to be written in that order, not in source order.
    for (const def_ent_t *head = list; head != nullptr; head = head->de_next) {
        for (const def_ent_t *de = head; de != nullptr; de = de->de_twin) {
            // The blank goes in front of an entry once something precedes it. An empty list
            // therefore gives "", and no expected string starts or ends with a blank.
            if (!out.empty())
                out += ' ';
            out += std::string(de->de_name) + "[" + std::to_string(de->de_index) + "]@" + de->de_file +
                   ":" + std::to_string(de->de_line);
            // de_type decides which member of the de_val union may be read. A block recurses into
            // its own members, while anything else is taken as text; that text must not be null,
            // so an entry without a value has to carry an empty string and prints as ''.
            if (de->de_type == VALTYP_BLOCK)
                out += "{" + dump(de->de_val.dvu_entry) + "}";
            else
                out += "='" + std::string(de->de_val.dvu_text) + "'";
        }
    }
    return out;
}

// An extra file that a case puts next to m.def. Both tests write it before the parse and remove it
// afterwards, so several cases can reuse a name such as sub.def with different contents.
struct def_file {
    const char *name;
    const char *text;
};

// One row of either table below. The two tests read it differently: tree_cases compares the tree
// and the whole of `messages`, whereas error_cases looks for `messages` somewhere in the captured
// output.
struct directive_case {
    const char *what;
    const char *text;  // m.def, after its header line
    std::vector<def_file> files;
    const char *tree;      // null: the run must end with `messages`
    const char *messages;  // the whole standard error of a run that ends well
    // Null leaves the define list unchecked, while "" demands that it be empty, as in the row that
    // undefines X.
    const char *defines = nullptr;  // the define list afterwards, when checked
};

// Each case runs in a scratch directory with a fresh tree, fresh options
// and X given to --define.
class Directives : public ::testing::Test {
protected:
    // Runs once for all the tests here. The scratch directory is entered before set_orig_dir() is
    // called, and the teardown calls that function again after letting the directory go, so that
    // it follows both changes.
    static void SetUpTestSuite()
    {
        boot_scheme_for_tests();
        work_dir_ = tpl_test::enter_work_dir();
        set_orig_dir();
        // This name exists in the environment but is never given to --define. One row of
        // tree_cases uses it to show that #ifdef does not look at environment variables.
        setenv("TB_ENV_ONLY", "1", 1);
        // The option state is copied whole, since SetUp and TearDown clear the global one for
        // every case. The program name is saved as a pointer.
        saved_state_ = tembrelOptions.ox_state;
        saved_prog_name_ = tembrelOptions.pzProgName;
    }
    static void TearDownTestSuite()
    {
        // The #shell and backquote cases run commands, so the shell is closed first, while the
        // scratch directory is still held by work_dir_.
        close_server_shell();
        tembrelOptions.ox_state = saved_state_;
        tembrelOptions.ox_saved.clear();
        tembrelOptions.pzProgName = saved_prog_name_;
        unsetenv("TB_ENV_ONLY");
        work_dir_.reset();
        set_orig_dir();
    }
    // Besides the framework, the table loops call this and TearDown() by hand for every row, so
    // both must bear being run several times in a row.
    void SetUp() override
    {
        option_strequate("_-^");
        // The state is emptied and saved before X is added; the other way round, the clearing
        // would throw X away. As X goes in first, it also leads every define list that a row
        // expects, as in "X OPT=7".
        tembrelOptions.ox_state.clear();
        optionSaveState(&tembrelOptions);
        opt_add_define("X");
        // Points the trace stream at standard error, the stream that parse() captures.
        trace_fp = stderr;
    }
    void TearDown() override
    {
        // Drops the tree and the options of the case just run, so that nothing it defined is left
        // for a later test.
        reset_def_tree();
        tembrelOptions.ox_state.clear();
        optionSaveState(&tembrelOptions);
    }

    // Parses m.def (the header line and `text`) read as the definitions
    // file; *messages is the standard error. False when the run ended.
    static bool parse(const std::string &text, std::string *tree, std::string *messages)
    {
        // The tree, the template name and the processing state are all globals, so each is set
        // here before reading. A leftover tree would otherwise show up in the dump of the next
        // case.
        reset_def_tree();
        tpl_fname = nullptr;
        processing_state = PROC_STATE_LOAD_DEFS;
        std::string all = "tembrel definitions t;\n" + text;
        tpl_test::write_file("m.def", all);
        // Capturing starts before the file is read, so messages from the reading count as well.
        // The framework allows one capture at a time, hence the captured text is fetched after the
        // try block, on the path of a fatal error too.
        testing::internal::CaptureStderr();
        bool ended = false;
        try {
            // Both scan contexts start at m.def. The size handed over is that of the header plus
            // the text, the same bytes that were just written.
            base_ctx = cctx = read_def_file("m.def", all.size());
            // The parser takes its input from the contexts set above and leaves its result in
            // root_def_ctx, where dump() picks it up.
            dp_run_fsm();
        } catch (const tb_fatal_error &) {
            // A fatal error arrives as an exception, which lets the process go on to the next
            // case. The tree may be half built by then, so an empty string is returned in place of
            // a dump.
            ended = true;
        }
        *messages = testing::internal::GetCapturedStderr();
        *tree = ended ? "" : dump(root_def_ctx.dcx_defent);
        return !ended;
    }

    // Joins the defines with blanks in list order, for comparison with the `defines` column. A
    // definition without a value keeps its equals sign, as in "X F=".
    static std::string define_list()
    {
        std::string out;
        for (const char *def : opt_define_list())
            out += std::string(out.empty() ? "" : " ") + def;
        return out;
    }

    // These are static because the suite-wide setup and teardown, which fill and use them, are
    // static functions. Releasing the last reference to work_dir_ ends the use of the scratch
    // directory.
    static std::shared_ptr<void> work_dir_;
    static std::vector<cx_opt_state_t> saved_state_;
    static const char *saved_prog_name_;
};

std::shared_ptr<void> Directives::work_dir_;
std::vector<cx_opt_state_t> Directives::saved_state_;
const char *Directives::saved_prog_name_;

const directive_case tree_cases[] = {
    // --------------------------------------------------------- conditionals
    {"true #ifdef skips its #else part", "#ifdef X\na = 1;\n#else\na = 2;\n#endif\nb = 3;", {},
     "a[0]@m.def:3='1' b[0]@m.def:7='3'", ""},
    {"false #ifdef reads its #else part", "#ifdef Y\na = 1;\n#else\na = 2;\n#endif\nb = 3;", {},
     "a[0]@m.def:5='2' b[0]@m.def:7='3'", ""},
    {"false #ifdef without #else", "#ifdef Y\na = 1;\n#endif\nb = 3;", {}, "b[0]@m.def:5='3'", ""},
    {"#ifndef inverts the test", "#ifndef X\na = 1;\n#else\na = 2;\n#endif\n#ifndef Y\nc;\n#endif", {},
     "a[0]@m.def:5='2' c[0]@m.def:8=''", ""},
    {"a name only in the environment is not defined", "#ifdef TB_ENV_ONLY\na = 1;\n#endif\nb;", {},
     "b[0]@m.def:5=''", ""},
    {"#define then #ifdef", "#define NEW\n#ifdef NEW\na = 1;\n#endif", {}, "a[0]@m.def:4='1'", ""},
    {"#undef then #ifdef", "#undef X\n#ifdef X\na = 1;\n#endif\nb;", {}, "b[0]@m.def:6=''", "", ""},
    {"trailing blanks and CR leave the name alone", "#ifdef X \t\r\na = 1;\r\n#else \r\na = 2;\r\n#endif\r\n",
     {}, "a[0]@m.def:3='1'", ""},
    {"CRLF file, false branch", "#ifndef X\r\na = 1;\r\n#else\r\na = 2;\r\n#endif\r\nb;\r\n", {},
     "a[0]@m.def:5='2' b[0]@m.def:7=''", ""},
    {"nested section in a skipped part is skipped whole",
     "#ifdef Y\n#ifdef X\na = 1;\n#else\na = 2;\n#endif\na = 3;\n#else\na = 4;\n#endif", {},
     "a[0]@m.def:10='4'", ""},
    {"nested #if in a skipped part keeps its #elif", "#ifndef X\n#if 1\n#elif 2\n#endif\na = 1;\n#endif\nb;",
     {}, "b[0]@m.def:8=''", ""},
    {"#if skips all its parts", "#if 1\na = 1;\n#elif 2\na = 2;\n#else\na = 3;\n#endif\nb;", {},
     "b[0]@m.def:9=''", ""},
    {"only first-column directives are seen while skipping",
     "#ifdef Y\n  #endif\na = 1; #endif\n#endif\nb;", {}, "b[0]@m.def:6=''", ""},
    {"other directives are passed over while skipping", "#ifdef Y\n#error no\n#include nowhere\n#endif\nb;",
     {}, "b[0]@m.def:6=''", ""},
    {"a continued directive keeps the lines right", "#ifdef Y \\\n  continued\na = 1;\n#endif\nb;", {},
     "b[0]@m.def:6=''", ""},

    // ------------------------------------------------------------- #define
    {"#define forms", "#define A\n#define B 12 rest\n#define C(x) x\n#define 9\n#define D=1\n#define E \"q v\"",
     {}, "", "", "X A= B=12 D= E=\"q"},
    {"#define with only blanks after the name at the end", "#define F   ", {}, "", "", "X F="},

    // ------------------------------------------------------------ #include
    {"included definitions", "a = 1;\n#include sub\nb = 2;", {{"sub.def", "s = 1;\n\nt = 2;\n"}},
     "a[0]@m.def:2='1' s[0]@sub.def:1='1' t[0]@sub.def:3='2' b[0]@m.def:4='2'", ""},
    {"included file with a suffix, CR and its own header", "#include sub.def\r\nb;",
     {{"sub.def", "tembrel definitions other;\ns;\n"}}, "s[0]@sub.def:2='' b[0]@m.def:3=''", ""},
    {"a true section ending in the included file", "#ifdef X\n#include sub\nb;",
     {{"sub.def", "s;\n#else\nnot = read;\n#endif\nt;\n"}}, "s[0]@sub.def:1='' t[0]@sub.def:5='' b[0]@m.def:4=''",
     ""},
    {"an included section ending in the including file", "#include sub\na;\n#endif\nb;",
     {{"sub.def", "#ifndef Y\n"}}, "a[0]@m.def:3='' b[0]@m.def:5=''", ""},
    {"a skipped section ending in the including file", "#include sub\na;\n#endif\nb;",
     {{"sub.def", "s;\n#ifdef Y\nt;\n"}}, "s[0]@sub.def:1='' b[0]@m.def:5=''", ""},
    {"a skipped section taking the #else of the including file", "#include sub\na;\n#else\nc;\n#endif",
     {{"sub.def", "#ifdef Y"}}, "c[0]@m.def:5=''", ""},
    {"a skipped section ending after computed definitions", "#ifdef Y\n\\'((x . \"1\")) #endif\n#endif\nb;", {},
     "b[0]@m.def:5=''", ""},
    {"the same file included twice in a row", "#include sub\n#include sub", {{"sub.def", "s;\n"}},
     "s[0]@sub.def:1='' s[1]@sub.def:1=''", ""},
    {"an empty file includes nothing", "#include empty\na;", {{"empty.def", ""}}, "a[0]@m.def:3=''", ""},
    {"a missing file only warns", "#include nowhere\na;", {}, "a[0]@m.def:3=''",
     "WARNING:  cannot find `nowhere' definitions file\n"},
    {"a quoted name is not included", "#include \"sub.def\"\n#include <sub.def>\na;", {{"sub.def", "s;\n"}},
     "a[0]@m.def:4=''", ""},

    // --------------------------------------------------------------- #line
    {"#line with a file name", "a;\n#line 100 \"gen.c\"\nb;\nc;\n#line 7\nd;",
     {}, "a[0]@m.def:2='' b[0]@gen.c:100='' c[0]@gen.c:101='' d[0]@gen.c:7=''", ""},
    {"#line without a closing quote keeps the name", "#line 20 \"open\nb;", {}, "b[0]@m.def:20=''", ""},
    {"#line without a number is ignored", "#line x 5\nb;", {}, "b[0]@m.def:3=''", ""},

    // -------------------------------------------------------------- #shell
    {"#shell output read as definitions",
     "a;\n#shell\necho 'x = 1;'\necho\necho 'y = 2;'\n#endshell rest ignored\nb;", {},
     "a[0]@m.def:2='' x[0]@Computed Definitions:0='1' y[0]@Computed Definitions:2='2' b[0]@m.def:8=''", ""},
    {"#shell with an empty script", "#shell\n#endshell\nb;", {}, "b[0]@m.def:4=''", ""},
    {"#shell without output", "#shell\ntrue\n#endshell\nb;", {}, "b[0]@m.def:5=''", ""},
    {"#shell output with directives", "#shell\necho '#define SH'\necho 'c;'\n#endshell\n#ifdef SH\nb;\n#endif",
     {}, "c[0]@Computed Definitions:1='' b[0]@m.def:7=''", ""},

    // ----------------------------------------------------------- the rest
    {"#macdef is skipped to its #endmac", "#macdef m\na = 1;\n#endmac\nb;", {}, "b[0]@m.def:5=''", ""},
    {"passing assertions", "#assert (= 1 1)\n#assert `echo yes`\n#assert   not checked\nb;", {},
     "b[0]@m.def:5=''", ""},
    {"#option sets an option", "#option define OPT=7\n#ifdef OPT\nb;\n#endif", {}, "b[0]@m.def:4=''", "",
     "X OPT=7"},
    {"ignored and unknown directives", "#ident x\n#let y\n#pragma z\n#!x\n# 12 words\n#includes x\nb;", {},
     "b[0]@m.def:8=''",
     "WARNING:  in m.def on line 6 unknown directive:\n\t#12 words\n"
     "WARNING:  in m.def on line 7 unknown directive:\n\t#includes x\n"},
};

// Runs the rows whose parse must reach the end, checking tree and messages exactly. A stray
// warning therefore fails a row just as a wrong entry does.
TEST_F(Directives, FilesGiveTheirTrees)
{
    for (const directive_case &c : tree_cases) {
        // The framework prepares the fixture once per test, not once per row. Without this call
        // and the TearDown() below, names such as NEW or OPT defined by one row would still be set
        // in the next.
        SetUp();
        for (const def_file &f : c.files)
            tpl_test::write_file(f.name, f.text);
        std::string tree, messages;
        // The checks are EXPECT and not ASSERT, so a failing row still reaches its cleanup and the
        // rows after it still run. The captured messages are printed to show why a parse ended
        // early.
        EXPECT_TRUE(parse(c.text, &tree, &messages)) << c.what << "\n" << messages;
        EXPECT_EQ(tree, c.tree) << c.what;
        EXPECT_EQ(messages, c.messages) << c.what;
        // For "#define B 12 rest" the list holds B=12, as the value stops at the first blank. In
        // the same row C(x) and 9 add nothing, and D=1 leaves "D=".
        if (c.defines != nullptr) {
            EXPECT_EQ(define_list(), c.defines) << c.what;
        }
        // The extra files must go before the next row, or an #include there could find a file that
        // belongs to this one.
        for (const def_file &f : c.files)
            fs::remove(f.name);
        TearDown();
    }
}

const directive_case error_cases[] = {
    {"#else out of context", "a;\n#else\n", {}, nullptr,
     "'#else' directive encountered out of context\n\tin m.def on line 3\n"},
    {"#endif out of context", "#ifdef X\n#endif\n#endif\n", {}, nullptr,
     "'#endif' directive encountered out of context\n\tin m.def on line 4\n"},
    {"#elif outside a skipped #if", "#elif\n", {}, nullptr,
     "'#elif' directive encountered out of context\n\tin m.def on line 2\n"},
    {"#elif in a skipped #else part", "#ifdef X\n#else\n\n#elif\n#endif\n", {}, nullptr,
     "#elif directive found out of context\n\tin m.def on line 5\n"},
    {"#elif after a nested #if in a skipped #else part", "#ifdef X\n#else\n#if 1\n#elif\n#endif\n#elif\n#endif\n",
     {}, nullptr, "#elif directive found out of context\n\tin m.def on line 7\n"},
    {"#endmac out of context", "#endmac\n", {}, nullptr,
     "'#endmac' directive encountered out of context\n\tin m.def on line 2\n"},
    {"#endshell out of context", "#endshell\n", {}, nullptr,
     "'#endshell' directive encountered out of context\n\tin m.def on line 2\n"},
    {"skipped #ifdef open at the end", "a;\n#ifdef Y\nb;\n", {}, nullptr,
     "Definition error:  in m.def line 3, #endif not found\n"},
    {"skipped #if open at the end", "#if 0\n  #endif\n", {}, nullptr,
     "Definition error:  in m.def line 2, #endif not found\n"},
    {"#else part open at the end", "#ifdef X\n#else\n", {}, nullptr,
     "Definition error:  in m.def line 3, #endif not found\n"},
    {"skipped section of an included file open at the end", "#include sub\na;\n  #endif\n",
     {{"sub.def", "#ifdef Y\n"}}, nullptr, "Definition error:  in sub.def line 1, #endif not found\n"},
    {"#macdef without #endmac", "#macdef\n#endif\n", {}, nullptr,
     "Definition error:  in m.def line 2, #endmac not found\n"},
    {"#shell without #endshell", "\n#shell\necho x\n #endshell\n", {}, nullptr,
     "Missing #endshell after '#shell' in m.def on line 3\n"},
    {"#error", "\n#error  this is wrong  \n", {}, nullptr, "#error directive -- in m.def on line 3\n\tthis is wrong\n"},
    {"#error after a continued line", "#ident a\\\nb\n#error x\n", {}, nullptr,
     "#error directive -- in m.def on line 4\n\tx\n"},
    {"#error in an included file", "#include sub\n", {{"sub.def", "a;\n#error sub\n"}}, nullptr,
     "#error directive -- in sub.def on line 2\n\tsub\n"},
    {"#error after #line", "#line 40 \"src.c\"\n#error x\n", {}, nullptr,
     "#error directive -- in src.c on line 40\n\tx\n"},
    {"#error in #shell output", "#shell\necho; echo '#error computed'\n#endshell\n", {}, nullptr,
     "#error directive -- in Computed Definitions on line 1\n\tcomputed\n"},
    {"failing Scheme assertion", "#assert (string=? \"a\" \"b\")\n", {}, nullptr,
     "#assert yielded \"0\":\n\t`(string=? \"a\" \"b\")`\n\tin m.def on line 2\n"},
    {"failing shell assertion", "#assert `echo '  no way'`\n", {}, nullptr,
     "#assert yielded \"  no way\":\n\t`echo '  no way'`\n\tin m.def on line 2\n"},
    {"shell assertion without output", "#assert `true`\n", {}, nullptr,
     "#assert yielded \"\":\n\t`true`\n\tin m.def on line 2\n"},
    {"#option with an unknown option", "#option no-such-option 3\n", {}, nullptr,
     "'#option no-such-option 3' was refused\n\tin m.def on line 2\n"},
    {"#line number out of range", "#line 99999999999\n", {}, nullptr,
     "'#line' number 99999999999 out of range\n\tin m.def on line 2\n"},
    {"file including itself", "a;\n#include m\n", {}, nullptr, "#include cycle:  m.def -> m.def\n\tin m.def on line 3\n"},
    {"cycle through two files", "#include one\n", {{"one.def", "#include two\n"}, {"two.def", "\n#include one.def\n"}},
     nullptr, "#include cycle:  one.def -> two.def -> one.def\n\tin two.def on line 2\n"},
};

// Runs the rows that must end in a fatal error. Their `tree` is null, so unlike the test above
// this one must not compare or print it.
TEST_F(Directives, BadDirectivesEndTheRun)
{
    for (const directive_case &c : error_cases) {
        SetUp();
        for (const def_file &f : c.files)
            tpl_test::write_file(f.name, f.text);
        std::string tree, messages;
        EXPECT_FALSE(parse(c.text, &tree, &messages)) << c.what;
        // A search, not an equality: the report may have other text around the expected part. What
        // was captured is printed in full when the part is missing.
        EXPECT_NE(messages.find(c.messages), std::string::npos) << c.what << "\n--- got:\n" << messages;
        for (const def_file &f : c.files)
            fs::remove(f.name);
        // Options and tree are reset even though the parse was cut short, so that the next row
        // does not start from a half-finished state.
        TearDown();
    }
}

}  // namespace
