// Definitions texts parsed into trees: names, indexes, kinds, values and
// lines of every entry, and the reports of malformed texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "carvex.h"
#include "defs/defLex.h"
#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "run/tembrel.h"
#include "test_support.h"

namespace tree_test {

namespace {

// Checks the twin-chain links of one chain; returns a failure text or "".
std::string chain_fault(const def_ent_t *head)
{
    // Trails the walk so that it holds the real end of the chain for the last-twin check below.
    // The head must not be null.
    const def_ent_t *last = head;
    for (const def_ent_t *de = head; de != nullptr; de = de->de_twin) {
        // Sibling and last-twin links belong to the first twin alone. A later twin could still
        // carry them if a lower index took over the head object and the old contents were moved
        // with their links.
        if (de != head && (de->de_next != nullptr || de->de_etwin != nullptr))
            return "later twin with sibling or last-twin link";
        if (de->de_twin != nullptr && de->de_twin->de_ptwin != de)
            return "broken back link";
        // Equal indexes count as a fault too, so a chain 1, 1 is rejected just like 5, 2.
        if (de->de_twin != nullptr && de->de_twin->de_index <= de->de_index)
            return "indexes not ascending";
        if (std::strcmp(de->de_name, head->de_name) != 0)
            return "twin with another name";
        last = de;
    }
    if (head->de_ptwin != nullptr)
        return "first twin with a back link";
    // A chain of one may leave the link null or, after a removal, name the head itself. In a
    // longer chain a null link stands for the head, differs from the real last twin and is
    // reported.
    const def_ent_t *etwin = head->de_etwin != nullptr ? head->de_etwin : head;
    if (etwin != last)
        return "last-twin link does not name the last twin";
    return "";
}

}  // namespace

// Writes each entry as name[index]:line followed by ='text' or by {members}. Twins follow their
// head before the next sibling, so "b = 1; a = 2; b = 3;" prints both b entries first. An empty
// list gives an empty string.
std::string dump(const def_ent_t *list)
{
    std::string out;
    for (const def_ent_t *head = list; head != nullptr; head = head->de_next) {
        // The links are checked before any are printed, and a fault replaces the list's output, so
        // it cannot pass for an expected tree. In a nested block the fault text appears between
        // the braces.
        std::string fault = chain_fault(head);
        if (!fault.empty())
            return "BROKEN " + std::string(head->de_name) + ": " + fault;
        for (const def_ent_t *de = head; de != nullptr; de = de->de_twin) {
            if (!out.empty())
                out += ' ';
            out += std::string(de->de_name) + "[" + std::to_string(de->de_index) + "]:" +
                   std::to_string(de->de_line);
            // The type tells which member of de_val may be read; for other kinds only "?" is
            // printed and the value is left alone.
            switch (de->de_type) {
            case VALTYP_TEXT: out += "='" + std::string(de->de_val.dvu_text) + "'"; break;
            case VALTYP_BLOCK: out += "{" + dump(de->de_val.dvu_entry) + "}"; break;
            default: out += "?"; break;
            }
        }
    }
    return out;
}

}  // namespace tree_test

namespace {

using tree_test::dump;

// Gives the tests two ways to run the state machine on a text: parse() expects it to finish and
// returns the tree, failure() expects a fatal error and returns its report. Both reset the tree
// first, so the rows of a table do not affect each other.
class DefParse : public ::testing::Test {
protected:
    void SetUp() override
    {
        option_strequate("_-^");
        // Clears the name left by an earlier test, so that a name found later was set by this
        // test's own header.
        tpl_fname = nullptr;
    }
    void TearDown() override { reset_def_tree(); }

    // Parses `text` (named "t.def") and returns the top-level list.
    static const def_ent_t *parse(const std::string &text)
    {
        // Clears the previous tree, so a returned list has to be dumped before the next call.
        reset_def_tree();
        base_ctx = new_scan_ctx("t.def", text.data(), text.size(), 1);
        cctx = base_ctx;
        EXPECT_EQ(dp_run_fsm(), DP_ST_DONE);
        // A depth of 0 shows that each opened block was closed again.
        EXPECT_EQ(ent_stack_depth, 0);
        return root_def_ctx.dcx_defent;
    }

    // The report of a text that must not parse.
    static std::string failure(const std::string &text)
    {
        reset_def_tree();
        base_ctx = new_scan_ctx("t.def", text.data(), text.size(), 1);
        cctx = base_ctx;
        return tpl_test::fatal_message([] { dp_run_fsm(); });
    }
};

const char HDR[] = "tembrel definitions tpl;\n";

// One text and the tree it must give, in the format dump() writes; the label is shown when the
// comparison fails.
struct tree_case {
    const char *what;
    const char *text;  // after the header line
    const char *tree;
};

// Implicit indexes follow the last twin, so 1, then 10, is followed by 11, while [010] is octal
// and means 8. A here-string's entry carries the first line of its body, 3 in these cases. The
// `$(?` form drops its entry when the file is missing, and a dropped last index is free again:
// after "a = 1, $(? ...)" the next a gets 1. Members of a[2] start at index 0 even if a[5] has the
// same names, since each block numbers its own.
const tree_case tree_cases[] = {
    {"header only", "", ""},
    {"text value", "a = b;", "a[0]:2='b'"},
    {"no white space at all", "a=b;", "a[0]:2='b'"},
    {"empty value", "a;", "a[0]:2=''"},
    {"empty indexed value", "a[3];", "a[3]:2=''"},
    {"sibling order of first appearance", "b = 1;\na = 2;\nb = 3;",
     "b[0]:2='1' b[1]:4='3' a[0]:3='2'"},
    {"explicit index among implicit ones", "a=1; a=2; a[10]=3; a=4;",
     "a[0]:2='1' a[1]:2='2' a[10]:2='3' a[11]:2='4'"},
    {"lower index after a higher one", "a[5] = x; a[2] = y;", "a[2]:2='y' a[5]:2='x'"},
    {"index placed between twins", "a[1]=x; a[9]=z; a[4]=y;", "a[1]:2='x' a[4]:2='y' a[9]:2='z'"},
    {"negative and octal indexes", "a[-3]=n; a[010]=o; a[2]=t;", "a[-3]:2='n' a[2]:2='t' a[8]:2='o'"},
    {"value list", "a = x, y, z;", "a[0]:2='x' a[1]:2='y' a[2]:2='z'"},
    {"value list after existing twins", "a = 0;\na = x, y;", "a[0]:2='0' a[1]:3='x' a[2]:3='y'"},
    {"value list after an explicit index", "a[5] = x, y;", "a[5]:2='x' a[6]:2='y'"},
    {"number and other names", "n = -12; p = /usr/lib; q = a.b;",
     "n[0]:2='-12' p[0]:2='/usr/lib' q[0]:2='a.b'"},
    {"names in canonical form", "Foo-Bar^x = 1; foo_bar_X = 2;", "foo_bar_x[0]:2='1' foo_bar_x[1]:2='2'"},
    {"nested blocks", "a = {\n  b = 1;\n  c = { d; };\n};",
     "a[0]:2{b[0]:3='1' c[0]:4{d[0]:4=''}}"},
    {"empty block", "a = {};", "a[0]:2{}"},
    {"block twins in a value list", "a = { x = 1; }, { x = 2; };",
     "a[0]:2{x[0]:2='1'} a[1]:2{x[0]:2='2'}"},
    {"lower-indexed block after a higher one", "a[5] = { x = 1; y = 2; }; a[2] = { z = 3; x = 4; };",
     "a[2]:2{z[0]:2='3' x[0]:2='4'} a[5]:2{x[0]:2='1' y[0]:2='2'}"},
    {"lower-indexed block after a large one",
     "a[5] = { m0;m1;m2;m3;m4;m5;m6;m7;m8;m9; }; a[2] = { m3; n; m3; };",
     "a[2]:2{m3[0]:2='' m3[1]:2='' n[0]:2=''} a[5]:2{m0[0]:2='' m1[0]:2='' m2[0]:2='' m3[0]:2='' "
     "m4[0]:2='' m5[0]:2='' m6[0]:2='' m7[0]:2='' m8[0]:2='' m9[0]:2=''}"},
    {"text and block twins of one name", "a = t; a = { b; };", "a[0]:2='t' a[1]:2{b[0]:2=''}"},
    {"quoted strings cooked", "s = 'it\\'s'; d = \"a\\tb\"; j = \"x\"  \"y\";",
     "s[0]:2='it's' d[0]:2='a\tb' j[0]:2='xy'"},
    {"single quotes keep other backslashes", "s = 'a\\nb';", "s[0]:2='a\\nb'"},
    {"multi-line string counts its lines", "s = 'one\ntwo';\nt = 1;", "s[0]:2='one\ntwo' t[0]:4='1'"},
    {"here-string", "h = <<EOF\nline one\n  line two\nEOF;\nnext = 1;",
     "h[0]:3='line one\n  line two' next[0]:6='1'"},
    {"here-string with tabs stripped", "h = <<- END\n\t\tone\n\t\\ two\n\tEND;",
     "h[0]:3='one\n two'"},
    {"here-string mark followed by a name character", "h = <<EOF\nEOFX\nEOF;", "h[0]:3='EOFX'"},
    {"empty here-string", "h = <<EOF\nEOF;", "h[0]:3=''"},
    {"here-string of a CRLF file", "h = <<EOF\r\none\r\ntwo\r\nEOF;\r\n", "h[0]:3='one\r\ntwo'"},
    {"comments keep line numbers", "/* one\ntwo */ a = 1; // three\nb = 2;",
     "a[0]:3='1' b[0]:4='2'"},
    {"comment right after a number", "a = 5/* c */;\nb = 7// c\n;", "a[0]:2='5' b[0]:3='7'"},
    {"backslash value", "a = \\raw text; b = 2;", "a[0]:2='raw text' b[0]:2='2'"},
    {"carriage returns are white space", "a = 1;\r\nb = 2;\r\n", "a[0]:2='1' b[0]:3='2'"},
    {"second header ignored", "a = 1;\ntembrel definitions other;\nb = 2;", "a[0]:2='1' b[0]:4='2'"},
    {"removed value ends its statement", "a = $(? /nonexistent/x);\nb = 1;", "b[0]:3='1'"},
    {"removed value without its semicolon", "a = $(? /nonexistent/x)\nb = 1;", "b[0]:3='1'"},
    {"removed first twin", "a = 1; a[-1] = $(? /nonexistent/x); a = 2;", "a[0]:2='1' a[1]:2='2'"},
    {"removed later twin of a value list", "a = 1, $(? /nonexistent/x); a = 3;",
     "a[0]:2='1' a[1]:2='3'"},
    {"directive lines", "#!/bin/sh ignored\n#ident x \\\n  continued\na = 1;", "a[0]:5='1'"},
    {"directive right after a value", "a = b#pragma x\n;", "a[0]:2='b'"},
};

TEST_F(DefParse, TextsGiveTheirTrees)
{
    for (const tree_case &c : tree_cases) {
        // The list is dumped within the same expression, before the next row's parse clears it.
        EXPECT_EQ(dump(parse(std::string(HDR) + c.text)), c.tree) << c.what;
    }
}

// Quoted pieces with only white space and comments between them are one
// value, each piece cooked by its own quote's rules.
const tree_case joined_cases[] = {
    {"mixed quotes", R"(p = "^[ \t]*" 'extern int probe\(void\)';)",
     "p[0]:2='^[ \t]*extern int probe\\(void\\)'"},
    {"pieces on separate lines", "s = 'extern int probe(void); '\n      '/* declared once */';\nt = 1;",
     "s[0]:2='extern int probe(void); /* declared once */' t[0]:4='1'"},
    {"escapes of each kind", R"(s = '\'\\\n' "\'\\\n" '\x41' "\x41";)",
     "s[0]:2='" R"('\\n'\)" "\n" R"(\x41A)" "'"},
    {"block comment between pieces", "s = \"abc\" /* why\n */ \"def\";\nt;", "s[0]:2='abcdef' t[0]:4=''"},
    {"line comment between pieces", "s = \"abc\" // why\n  \"def\";\nt;", "s[0]:2='abcdef' t[0]:4=''"},
    {"comments and blank lines", "s = 'a' // one\n\n /* two */ // three\n'b';", "s[0]:2='ab'"},
    {"empty pieces", "s = 'a' '' \"\" 'b'; e = '' \"\";", "s[0]:2='ab' e[0]:2=''"},
    {"carriage returns between pieces", "s = 'a'\r\n  \"b\";\r\nt;", "s[0]:2='ab' t[0]:4=''"},
    {"a multi-line piece", "s = 'a'\n'b\nc' \"d\";\nt;", "s[0]:2='ab\ncd' t[0]:5=''"},
    {"block member", "b = { m = 'x' \"y\"; };", "b[0]:2{m[0]:2='xy'}"},
    {"indexed value and value list", "a[4] = \"p\"\n'q', 'r' 's';", "a[4]:2='pq' a[5]:3='rs'"},
};

TEST_F(DefParse, AdjacentQuotedPiecesJoin)
{
    for (const tree_case &c : joined_cases) {
        EXPECT_EQ(dump(parse(std::string(HDR) + c.text)), c.tree) << c.what;
    }
}

TEST_F(DefParse, HeaderSetsTemplateNameOnce)
{
    // The header words match in mixed case, and the second header in the same text does not
    // replace the name.
    parse("TemBrel Definitions first.tpl;\ntembrel definitions second;\n");
    ASSERT_NE(tpl_fname, nullptr);
    EXPECT_STREQ(tpl_fname, "first.tpl");
    // Headers alone create no entries, so the top-level list stays null.
    EXPECT_EQ(root_def_ctx.dcx_defent, nullptr);

    // A new parse takes its name afresh, here from a quoted string, and below from two joined
    // pieces.
    parse("tembrel definitions 'quoted name.tpl';");
    EXPECT_STREQ(tpl_fname, "quoted name.tpl");

    parse("tembrel definitions 'joined ' \"name.tpl\";");
    EXPECT_STREQ(tpl_fname, "joined name.tpl");
}

// After a removal leaves a chain of one whose last-twin link names the head
// itself, a lower index still lands in order and duplicates are caught.
TEST_F(DefParse, ChainStaysSoundAfterRemoval)
{
    // The missing file removes a[1], leaving only a[0]. The entry for -1 must then go in front of
    // it, and the unnumbered one after it gets 1, not 2.
    EXPECT_EQ(dump(parse(std::string(HDR) +
                         "a = 1, $(? /nonexistent/x);\na[-1] = low;\na = next;")),
              "a[-1]:3='low' a[0]:2='1' a[1]:4='next'");
    // Asks for the index of the sole remaining twin, which has to be found although the chain has
    // just shrunk.
    EXPECT_NE(failure(std::string(HDR) + "a = 1, $(? /nonexistent/x);\na[0] = again;")
                  .find("Duplicate value index for a:  0"),
              std::string::npos);
}

TEST_F(DefParse, DeepNestingGrowsTheBlockStack)
{
    std::string open, close, want_open, want_close;
    for (int i = 0; i < 40; i++) {
        open += "b = { ";
        close += "}; ";
        want_open += "b[0]:2{";
        want_close += "}";
    }
    EXPECT_EQ(dump(parse(std::string(HDR) + open + "x; " + close)),
              want_open + "x[0]:2=''" + want_close);
}

TEST_F(DefParse, IndexNamesComeFromTheEnvironment)
{
    setenv("TB_TEST_IDX", "7", 1);
    // An index name with no environment value acts like a missing index: the entry gets the next
    // number, 8 after the 7 taken from TB_TEST_IDX, and not 0.
    unsetenv("TB_TEST_UNSET");
    EXPECT_EQ(dump(parse(std::string(HDR) + "a = 0; a[TB_TEST_IDX] = s; a[TB_TEST_UNSET] = n;")),
              "a[0]:2='0' a[7]:2='s' a[8]:2='n'");
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("TB_TEST_IDX");
}

TEST_F(DefParse, FileValues)
{
    const char *path = "defparse_value.txt";
    {
        // The stream lives in its own block, so it is closed and its contents written out before
        // the parser opens the file.
        std::ofstream f(path);
        f << "contents\nof file";
    }
    // For a file that exists both forms give its contents, with or without blanks around the path.
    // They differ when it is missing: `$(<` is a fatal error, `$(?` removes the entry.
    EXPECT_EQ(dump(parse(std::string(HDR) + "a = $(< " + path + " );\nb = $(?" + path + ");")),
              "a[0]:2='contents\nof file' b[0]:3='contents\nof file'");
    std::remove(path);
}

// The report field is a piece to be found in the full report, so a row can leave out the parts it
// is not about.
struct error_case {
    const char *what;
    const char *text;  // after the header line
    const char *report;
};

// The closing hint of a syntax report, kept apart because it is matched at the very end of the
// report.
const char LIKELY[] =
    "\n\nLikely causes:  a mismatched quote, a value that needs quoting,\n\t\tor a missing semi-colon\n";

const error_case error_cases[] = {
    {"two values without a comma", "a = b c;",
     "FSM Error:  in state 10 (have_value), event 3 (var_name) is invalid\n"
     "invalid transition:  in t.def on line 2\n\ttoken in error:  var_name:  ''c''\n"
     "\n\t[[...<error-text>]] ;"},
    {"number directly followed by letters", "a = 12abc;",
     "FSM Error:  in state 10 (have_value), event 3 (var_name) is invalid\n"},
    {"brackets without an index", "a[] = 1;",
     "FSM Error:  in state 7 (need_idx), event 15 (]) is invalid\n"
     "invalid transition:  in t.def on line 2\n\ttoken in error:  ']'\n"},
    {"name right after a block", "a = { b; } c = 1;",
     "FSM Error:  in state 10 (have_value), event 3 (var_name) is invalid\n"},
    {"comma after a removed value", "a = $(? /nonexistent/x), 2;",
     "FSM Error:  in state 4 (need_name), event 11 (,) is invalid\n"},
    {"too many close braces", "};",
     "Too many close braces:  in t.def on line 2\n\ttoken in error:  '}'\n"},
    {"blocks left open", "a = {\nb = 1;\n",
     "definition blocks were left open:  in t.def on line 4\n\ttoken in error:  'End-Of-File'\n"},
    {"duplicate explicit index", "a[1] = x;\na[3] = y;\na[3] = z;",
     "Duplicate value index for a:  3\n\tin t.def on line 4\n"},
    {"duplicate first index", "a[1] = x;\na[1] = y;", "Duplicate value index for a:  1\n"},
    {"unterminated quote", "a = 'open;\n\n",
     "tembrel Error:  unterminated quote in definition in t.def on line 2\n"},
    {"unterminated piece after joined ones", "a = 'one'\n  \"two\"\n  'three;\n\n",
     "tembrel Error:  unterminated quote in definition in t.def on line 4\n"},
    {"bare word after a quoted piece", "a = 'x' y;",
     "FSM Error:  in state 10 (have_value), event 3 (var_name) is invalid\n"},
    {"quoted piece after a here-string", "h = <<EOF\nx\nEOF 'y';",
     "FSM Error:  in state 10 (have_value), event 5 (string) is invalid\n"},
    {"here-string after a quoted piece", "a = 'x' <<EOF\ny\nEOF;",
     "FSM Error:  in state 10 (have_value), event 6 (here_string) is invalid\n"},
    {"invalid input character", "a = b*;",
     "tembrel Error: Invalid input char '*' in t.def on line 2\n"},
    {"here-string without a mark", "h = << \nx\n",
     "tembrel Error:  HereString missing the mark in t.def on line 2\n"},
    {"here-string mark too long",
     "h = <<M234567890123456789012345678901234567890123456789012345678901234\nx\n",
     "tembrel Error:  HereString mark 64 or more chars in t.def on line 2\n"},
    {"here-string mark at the end", "h = <<EOF",
     "tembrel Error:  Unterminated HereString in t.def on line 2\n"},
    {"here-string never closed", "\nh = <<EOF\nbody\nmore\n",
     "tembrel Error:  Unterminated HereString in t.def on line 3\n"},
    {"missing file for $(<", "a = $(< /nonexistent/file);",
     "tembrel Error:  cannot read file `/nonexistent/file' in t.def on line 2\n"},
    {"a directory is no file value", "a = $(? /);", "Error 21 (Is a directory) reading "},
};

TEST_F(DefParse, MalformedTextsAreReported)
{
    for (const error_case &c : error_cases) {
        // The header goes in front here too, so the lines in the expected reports count from 2.
        std::string report = failure(std::string(HDR) + c.text);
        EXPECT_NE(report.find(c.report), std::string::npos)
            << c.what << "\n--- got:\n" << report;
    }
}

TEST_F(DefParse, SyntaxReportCutsTokenAndTextAt64)
{
    // Both words are longer than the limit of 64, so each of the two cuts can be seen separately.
    std::string token(80, 't');
    std::string rest(80, 'r');
    std::string report = failure(std::string(HDR) + "a = b " + token + " " + rest);
    EXPECT_NE(report.find("token in error:  var_name:  ''" + token.substr(0, 64) + "''\n"),
              std::string::npos)
        << report;
    // The quoted text starts with the blank after the bad token. That blank uses one of the 64
    // characters, which leaves 63 for "r" and explains the two blanks in the expected string.
    EXPECT_NE(report.find("[[...<error-text>]]  " + std::string(63, 'r') + "\n\nLikely causes"),
              std::string::npos)
        << report;
}

TEST_F(DefParse, SyntaxReportEndsWithLikelyCauses)
{
    std::string report = failure(std::string(HDR) + "a = b c;");
    // Must stop the test when the report is too short: the unsigned subtraction below would wrap,
    // and substr would throw for a start past the end.
    ASSERT_GE(report.size(), std::strlen(LIKELY));
    EXPECT_EQ(report.substr(report.size() - std::strlen(LIKELY)), LIKELY);
}

TEST_F(DefParse, HeaderIsRequired)
{
    // Three ways to miss the header: an assignment in its place, a number where the template name
    // belongs, and a text of white space that ends at once.
    EXPECT_NE(failure("a = 1;").find("FSM Error:  in state 0 (init), event 3 (var_name) is invalid\n"),
              std::string::npos);
    EXPECT_NE(failure("tembrel definitions 12;").find("in state 2 (need_tpl), event 8 (number)"),
              std::string::npos);
    EXPECT_NE(failure("  \n").find("in state 0 (init), event 2 (End-Of-File)"), std::string::npos);
}

TEST(DefParseNames, OutOfRangeNames)
{
    EXPECT_STREQ(dp_state_name(DP_ST_HAVE_VALUE), "have_value");
    // The two enums differ at their upper end: the invalid state has no name of its own, while the
    // invalid event is still named and only the value after it is out of range.
    EXPECT_STREQ(dp_state_name(DP_ST_INVALID), "** OUT-OF-RANGE **");
    EXPECT_STREQ(dp_event_name(DP_EV_INVALID), "invalid");
    EXPECT_STREQ(dp_event_name(DP_EV_INVALID + 1), "** OUT-OF-RANGE **");
}

}  // namespace
