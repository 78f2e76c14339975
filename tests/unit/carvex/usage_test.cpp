// Usage text and man page built from the option table.
#include "usage.h"
#include "test_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs a writer against a memory stream and returns what it wrote. The stream is closed before the
// text is read, because only then are pointer and size sure to be current; the buffer is then
// freed here.
std::string captured(void (*write)(cx_options_t *, FILE *), cx_options_t &opts)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&text, &size);
    write(&opts, mem);
    fclose(mem);
    std::string out(text, size);
    free(text);
    return out;
}

std::string usage_text(cx_options_t &opts, bool full)
{
    // captured takes a plain function pointer, and a lambda that captured "full" would not convert
    // to one. So the choice is made between two lambdas that each fix the flag.
    return captured(full ? [](cx_options_t *o, FILE *fp) { cx_print_usage(o, fp, true); }
                         : [](cx_options_t *o, FILE *fp) { cx_print_usage(o, fp, false); },
                    opts);
}

class Usage : public CarvexTest {};

TEST_F(Usage, FullUsageIsBuiltFromTheTable)
{
    cx_options_t opts = make_test_options();
    // Set by hand, since no arguments are processed here and the usage text prints this name.
    opts.pzProgName = "testprog";
    std::string text = usage_text(opts, true);
    // Literals without a comma between them form one part, which must appear unbroken, so the
    // lines within a part are checked for order. The parts are looked up separately, so their
    // order among each other is not.
    const char *expected_parts[] = {
        "testprog - Test Program - Ver. 1.0\n"
        "Usage:  testprog [ -<flag> [<val>] | --<name>[{=| }<val>] ]... [ <def-file> ]\n"
        "\nThe following options select the input:\n"
        "   -L, --templ-dirs=DIR       Search for templates in DIR\n"
        "                                - may appear multiple times\n"
        "   -T, --override-tpl=TPL-FILE\n"
        "                              Use TPL-FILE for the template\n"
        "                                - may not be preset\n",
        "       --definitions=FILE     Read definitions from FILE\n"
        "                                - can be disabled with '--no-definitions'\n",
        "       --loop-limit=num       Limit on increment loops\n"
        "                                - may carry a scale suffix: k, m or g (powers of 1024)\n"
        "                                - it must lie in one of the ranges:\n"
        "                                    exactly -1, or\n"
        "                                    1 to 16777216\n",
        "   -t, --timeout=SECONDS      Limit server shell operations to SECONDS\n"
        "                                - it must be in the range:\n"
        "                                    0 to 3600\n",
        "       --trace=keyword        tracing level of detail\n"
        "                                - the keyword is one of:\n"
        "                                    nothing, debug-message, server-shell\n",
        "   -U, --undefine=str         definition list removal pattern\n"
        "                                - may appear multiple times\n"
        "                                - may not be preset\n"
        "                                - is a member of the 'define' class of options\n",
        "   -M, --make-dep[=str]       emit make dependency file\n",
        "                                - cannot be combined with 'select-suffix'\n",
        "                                - requires 'indent'\n",
        "   -l, --lib-template=str     Load macros from TPL-FILE (deprecated)\n"
        "                                - may appear multiple times\n"
        "                                - is deprecated\n",
        "\nhelp, version and option handling:\n",
        "   -?, --help                 display extended usage information and exit\n",
        "\nOptions are specified by doubled hyphens and their name or by a single\nhyphen and the flag character.\n"
        "\nThe following option preset mechanisms are supported:\n"
        " - reading file $HOME/.testprogrc\n"
        " - reading file ./.testprogrc\n"
        " - examining environment variables named TESTPROG_*\n"
        "\nTestprog explains itself here.\n"
        "\nTestprog is a test of the option library.\n",
    };
    for (const char *part : expected_parts)
        EXPECT_NE(text.find(part), std::string::npos) << "missing:\n" << part << "\nin:\n" << text;
    // The table has an entry for show-defs, but it must stay out of the usage text.
    EXPECT_EQ(text.find("show-defs"), std::string::npos);
}

TEST_F(Usage, AbbreviatedUsageHasNoRemarks)
{
    cx_options_t opts = make_test_options();
    opts.pzProgName = "testprog";
    std::string text = usage_text(opts, false);
    // The lines for -L and -T follow each other directly here; in the full text the remark about
    // multiple use stands between them.
    EXPECT_NE(text.find("   -L, --templ-dirs=DIR       Search for templates in DIR\n"
                        "   -T, --override-tpl=TPL-FILE\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("- may"), std::string::npos);
    EXPECT_EQ(text.find("preset mechanisms"), std::string::npos);
}

TEST_F(Usage, BareNamesAreShownWithoutHyphens)
{
    cx_options_t opts = make_bare_options();
    opts.pzProgName = "bareprog";
    std::string text = usage_text(opts, true);
    EXPECT_NE(text.find("   input=str                  Input file to search for defs\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Options are specified by their name, with or without hyphens.\n"), std::string::npos);
    // The bare record names no rc file or environment source in its usage, so the whole section is
    // left out and not printed empty.
    EXPECT_EQ(text.find("preset mechanisms"), std::string::npos) << text;
}

TEST_F(Usage, ExitStatusesAndStreams)
{
    cx_options_t opts = make_test_options();
    opts.pzProgName = "testprog";
    // With a nonzero status the text goes to stderr, where it is matched without redirection, and
    // it ends with the hint.
    EXPECT_EXIT(optionUsage(&opts, 64), ::testing::ExitedWithCode(64),
                "^testprog - Test Program - Ver. 1.0\nUsage:  testprog .*\nTry 'testprog --help' for more information.\n$");
    // With status 0 the text goes to standard output, so that is pointed at stderr for the match.
    // The part about presets shows that this is the full form.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            optionUsage(&opts, 0);
        },
        ::testing::ExitedWithCode(0), "preset mechanisms");
    // CX_USAGE_ABBREVIATED is a request and not an exit status: the program still ends with 0.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            optionUsage(&opts, CX_USAGE_ABBREVIATED);
        },
        ::testing::ExitedWithCode(0), "templ-dirs");
}

TEST_F(Usage, ManPageOptionsSection)
{
    cx_options_t opts = make_test_options();
    // The parameter type of captured selects the two-argument form of optionEmitMan; the form with
    // details, used in the next test, returns a bool.
    std::string text = captured(optionEmitMan, opts);
    // Hyphens are written as \- for the man page, and each backslash is doubled again in these
    // literals. The remarks of the usage text become sentences here, and the indent opened by ".in
    // +4n" is closed by ".in -4n".
    const char *expected_parts[] = {
        ".SH OPTIONS\n.SS \"The following options select the input:\"\n",
        ".TP\n\\fB\\-L\\fR, \\fB\\-\\-templ\\-dirs\\fR=\\fIDIR\\fR\nSearch for templates in DIR\n"
        ".sp\n.br\nThis option may appear multiple times.\n",
        ".TP\n\\fB\\-\\-definitions\\fR=\\fIFILE\\fR\nRead definitions from FILE\n.sp\n.br\n"
        "This option can be disabled with '\\-\\-no\\-definitions'.\n",
        ".TP\n\\fB\\-M\\fR, \\fB\\-\\-make\\-dep\\fR[=\\fIstr\\fR]\n",
        ".br\nIt must lie in one of the ranges:\n.in +4n\n.br\nexactly \\-1, or\n.br\n1 to 16777216\n.in -4n\n",
        ".SS \"help, version and option handling:\"\n",
        ".TP\n\\fB\\-?\\fR, \\fB\\-\\-help\\fR\n",
    };
    for (const char *part : expected_parts)
        EXPECT_NE(text.find(part), std::string::npos) << "missing:\n" << part << "\nin:\n" << text;
    // The name has to be searched in its escaped spelling; plain "show-defs" would be absent even
    // if the option were printed.
    EXPECT_EQ(text.find("show\\-defs"), std::string::npos);
}

TEST_F(Usage, ManPageDetailsFollowTheirOptionsHelp)
{
    cx_options_t opts = make_test_options();
    // A detail is tied to its option by long name. Its text goes right after the help line and
    // before the ".sp" that opens the remarks.
    const cx_man_detail_t details[] = {{"templ-dirs", "More about the search.\n"}};
    char *text = nullptr;
    size_t size = 0;
    FILE *fp = open_memstream(&text, &size);
    // This form writes to a stream the caller opened and leaves it open, so the test closes it
    // before reading the text.
    EXPECT_TRUE(optionEmitMan(&opts, fp, details));
    fclose(fp);
    std::string page(text, size);
    free(text);
    EXPECT_NE(page.find("Search for templates in DIR\nMore about the search.\n.sp\n"), std::string::npos) << page;

    // A detail whose name matches no option makes the call return false and name it on stderr, so
    // a renamed option cannot silently lose its text.
    const cx_man_detail_t unknown[] = {{"no-such-option", "x\n"}};
    // Only the result and the message matter in this half, so the page itself is thrown away.
    fp = fopen("/dev/null", "w");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(optionEmitMan(&opts, fp, unknown));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no-such-option"), std::string::npos);
    fclose(fp);
}

} // namespace

namespace {

TEST_F(Usage, LongKeywordListsAreWrapped)
{
    // Seven keywords are too many for one line, unlike the three in the table, so the list has to
    // be broken.
    static const char *const levels[] = {"nothing", "debug-message", "server-shell", "templates",
                                         "block-macros", "expressions", "everything"};
    cx_options_t opts = make_test_options();
    char *text = nullptr;
    size_t size = 0;
    // The description is written to the record's usage stream, so a memory stream is put in its
    // place.
    opts.ox_usage_fp = open_memstream(&text, &size);
    // Asks for the keywords to be described instead of a value to be converted.
    opts.ox_request = CX_REQ_DESCRIBE;
    // The last argument is the number of entries in levels; the two must be changed together.
    optionEnumerationVal(&opts, &test_table[T_TRACE], levels, 7);
    fclose(opts.ox_usage_fp);
    // Lines break after a comma and each starts with the same indent; the last keyword has no
    // comma.
    EXPECT_EQ(std::string(text, size), "the keyword is one of:\n"
                                       "  nothing, debug-message, server-shell,\n"
                                       "  templates, block-macros, expressions,\n"
                                       "  everything\n");
    free(text);
}

} // namespace

namespace {

TEST_F(Usage, PagedUsageWithoutATerminalGoesToStandardOutput)
{
    cx_options_t opts = make_test_options();
    opts.pzProgName = "testprog";
    // Standard output is the captured stderr here and not a terminal, so the text must arrive
    // directly. The pattern also asks for the usage line to come before the part about presets.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            optionPagedUsage(&opts, &test_table[T_HELP]);
        },
        ::testing::ExitedWithCode(0), "Usage:  testprog .*preset mechanisms");
}

TEST_F(Usage, AFailedWriteIsNotReportedAsSuccess)
{
    cx_options_t opts = make_test_options();
    opts.pzProgName = "testprog";
    EXPECT_EXIT(
        {
            ASSERT_NE(freopen("/dev/full", "w", stdout), nullptr);
            optionUsage(&opts, 0);
        },
        ::testing::ExitedWithCode(1), "testprog: cannot write to standard output");
    // Printing the version is a separate way out of the program, so it needs the same check:
    // status 1 and a message instead of 0.
    EXPECT_EXIT(
        {
            ASSERT_NE(freopen("/dev/full", "w", stdout), nullptr);
            optionPrintVersion(&opts, &test_table[T_VERSION]);
        },
        ::testing::ExitedWithCode(1), "testprog: cannot write to standard output");
}

} // namespace
