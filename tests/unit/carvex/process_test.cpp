// The command line: option forms, arguments, stacking, numbers, keywords,
// equivalence classes, the checks after processing, and the error exits.
#include "test_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;

// Adds nothing to CarvexTest but a suite name. The tests share no option record: each builds its
// own with make_test_options or make_bare_options, then hands arguments to process(), which
// returns the argv index of the first operand.
class Process : public CarvexTest {};

// Every spelling has to end in the same stored text. The last case shows that "--override-tpl="
// counts as given with an empty string, not as an option whose argument is missing.
TEST_F(Process, LongAndShortFormsSetTheArgument)
{
    struct Case {
        Args args;
        const char *expected;
    };
    const Case cases[] = {
        {{"--override-tpl=a.tpl"}, "a.tpl"},
        {{"--override-tpl", "b.tpl"}, "b.tpl"},
        {{"--over", "c.tpl"}, "c.tpl"},       // unambiguous abbreviation
        {{"-Td.tpl"}, "d.tpl"},
        {{"-T", "e.tpl"}, "e.tpl"},
        {{"-T", "--help"}, "--help"},         // a separate argument is taken as it is
        {{"--override-tpl="}, ""},
    };
    for (const Case &c : cases) {
        // A new record for each case keeps the values and occurrence counts of one case out of the
        // next; this option may appear only once.
        cx_options_t opts = make_test_options();
        process(opts, c.args);
        EXPECT_TRUE(cx_have(&opts, T_OVERRIDE_TPL)) << c.args[0];
        EXPECT_STREQ(cx_arg(&opts, T_OVERRIDE_TPL), c.expected) << c.args[0];
        // The origin tells a command-line value from one set by the program or by a loaded line.
        EXPECT_EQ(cx_state(&opts, T_OVERRIDE_TPL).ov_origin, CX_SET_CMDLINE);
    }
}

// In "-WLdir1" the flag W takes no argument, so the scan goes on to L, which takes the remaining
// "dir1" as its value.
TEST_F(Process, BundledFlagsEndAtTheFirstTakingAnArgument)
{
    cx_options_t attached = make_test_options();
    process(attached, {"-WLdir1", "-L", "dir2"});
    EXPECT_TRUE(cx_have(&attached, T_WRITABLE));
    EXPECT_EQ(stack_of(attached, T_TEMPL_DIRS), (std::vector<std::string>{"dir1", "dir2"}));

    cx_options_t separate = make_test_options();
    // L ends its bundle here, so it takes the next argument. With "testprog" at index 0, "-WL" is
    // 1, "dir" is 2 and the operand is 3.
    EXPECT_EQ(process(separate, {"-WL", "dir", "operand"}), 3);
    EXPECT_TRUE(cx_have(&separate, T_WRITABLE));
    EXPECT_EQ(stack_of(separate, T_TEMPL_DIRS), (std::vector<std::string>{"dir"}));
}

TEST_F(Process, WritableMayNotRepeatButBundlingCountsEachFlag)
{
    cx_options_t opts = make_test_options();
    // The call ends the process, so EXPECT_EXIT runs it in a child and matches the child's stderr.
    // The message uses the long name although only the flag was typed.
    EXPECT_EXIT(process(opts, {"-WW"}), ::testing::ExitedWithCode(64),
                "testprog: option 'writable' may appear only once\nTry 'testprog --help'");
}

// The disabling prefix belongs to the option: "no" for definitions, "not" for writable.
TEST_F(Process, DisableForms)
{
    cx_options_t opts = make_test_options();
    process(opts, {"--no-definitions", "--not-writable"});
    // A disabled option still counts as given. Callers have to ask cx_disabled as well as cx_have,
    // and must expect a null argument.
    EXPECT_TRUE(cx_have(&opts, T_DEFINITIONS));
    EXPECT_TRUE(cx_disabled(&opts, T_DEFINITIONS));
    EXPECT_EQ(cx_arg(&opts, T_DEFINITIONS), nullptr);
    EXPECT_TRUE(cx_disabled(&opts, T_WRITABLE));

    cx_options_t abbreviated = make_test_options();
    // Abbreviation also works behind the prefix: "def" is enough to find definitions.
    process(abbreviated, {"--no-def"});
    EXPECT_TRUE(cx_disabled(&abbreviated, T_DEFINITIONS));

    cx_options_t wrong_prefix = make_test_options();
    EXPECT_EXIT(process(wrong_prefix, {"--no-writable"}), ::testing::ExitedWithCode(64),
                "unknown option '--no-writable'");
    // The enabled form of this option reads a FILE, but the disabled form refuses any value.
    cx_options_t with_value = make_test_options();
    EXPECT_EXIT(process(with_value, {"--no-definitions=x"}), ::testing::ExitedWithCode(64),
                "option '--no-definitions' takes no argument");
}

// An undefine pattern is matched against the name before the "=". From A=1, B and AB=2, the
// pattern "A" removes only A=1, while "A*" also removes AB=2.
TEST_F(Process, StackedValuesInOrderAndUnstackedByPattern)
{
    struct Case {
        Args args;
        std::vector<std::string> defines;
    };
    const Case cases[] = {
        {{"-D", "A=1", "-DB", "--define=AB=2"}, {"A=1", "B", "AB=2"}},
        {{"-D", "A=1", "-DB", "-DAB=2", "-U", "A"}, {"B", "AB=2"}},
        {{"-D", "A=1", "-DB", "-DAB=2", "--undefine=A*"}, {"B"}},
        {{"-U", "X", "-D", "X"}, {"X"}},  // removal applies to what is there at the time
    };
    for (const Case &c : cases) {
        cx_options_t opts = make_test_options();
        process(opts, c.args);
        EXPECT_EQ(stack_of(opts, T_DEFINE), c.defines);
    }
    cx_options_t opts = make_test_options();
    process(opts, {"-DA", "-UA"});
    // The state of define also records which member of its class acted, here undefine because it
    // came after -DA.
    EXPECT_EQ(cx_state(&opts, T_DEFINE).ov_equiv_member, T_UNDEFINE);
}

TEST_F(Process, NumbersAndRanges)
{
    struct Case {
        Args args;
        long loop_limit;
    };
    // The cases touch both ends of what is allowed: -1 is a range of its own, and 16777216 is the
    // top of the other, reached as well by 16m = 16 * 1024 * 1024.
    const Case accepted[] = {
        {{}, 256},                                 // the default
        {{"--loop-limit=-1"}, -1},
        {{"--loop-limit", "16777216"}, 16777216},
        {{"--loop-limit=16m"}, 16777216},          // scaled
        {{"--loop-limit=2k"}, 2048},
        {{"--loop-limit=0x10"}, 16},
    };
    for (const Case &c : accepted) {
        cx_options_t opts = make_test_options();
        process(opts, c.args);
        EXPECT_EQ(cx_value(&opts, T_LOOP_LIMIT), c.loop_limit);
    }

    // Zero lies in the gap between the two ranges, so the error has to list both of them.
    cx_options_t zero = make_test_options();
    EXPECT_EXIT(process(zero, {"--loop-limit=0"}), ::testing::ExitedWithCode(64),
                "option 'loop-limit' value 0 is out of range\n"
                "  it must lie in one of the ranges:\n    exactly -1, or\n    1 to 16777216\n");
    cx_options_t too_big = make_test_options();
    EXPECT_EXIT(process(too_big, {"--loop-limit=16777217"}), ::testing::ExitedWithCode(64), "out of range");
    cx_options_t junk = make_test_options();
    EXPECT_EXIT(process(junk, {"-t", "12x"}), ::testing::ExitedWithCode(64),
                "option 'timeout': '12x' is not a number");
    // Scaling is a property of the option: loop-limit reads 2k as 2048, but for timeout the suffix
    // makes the text no number at all.
    cx_options_t unscaled = make_test_options();
    EXPECT_EXIT(process(unscaled, {"-t", "1k"}), ::testing::ExitedWithCode(64), "'1k' is not a number");
    // Twenty nines do not fit in a 64-bit long, so this fails in the conversion and gets another
    // message than a readable number outside the ranges.
    cx_options_t overflow = make_test_options();
    EXPECT_EXIT(process(overflow, {"--loop-limit=99999999999999999999"}), ::testing::ExitedWithCode(64),
                "is too large");
    cx_options_t underflow = make_test_options();
    EXPECT_EXIT(process(underflow, {"--loop-limit=-99999999999999999999"}), ::testing::ExitedWithCode(64),
                "is too small");
    // The digits alone fit in a 64-bit long; only multiplying by 1024 * 1024 * 1024 overflows. The
    // check therefore has to cover the scaling step too.
    cx_options_t scaled_overflow = make_test_options();
    EXPECT_EXIT(process(scaled_overflow, {"--loop-limit=9000000000000000000g"}), ::testing::ExitedWithCode(64),
                "is too large");
}

TEST_F(Process, Keywords)
{
    struct Case {
        Args args;
        long value;
        const char *arg;
    };
    // The value is the keyword's position in the list, and the argument reads back as the full
    // keyword however it was typed: abbreviated, in capitals or as a number. With no option given,
    // the default is position 0.
    const Case cases[] = {
        {{}, 0, "nothing"},
        {{"--trace=debug"}, 1, "debug-message"},
        {{"--trace=SERVER-SHELL"}, 2, "server-shell"},
        {{"--trace", "2"}, 2, "server-shell"},
    };
    for (const Case &c : cases) {
        cx_options_t opts = make_test_options();
        process(opts, c.args);
        EXPECT_EQ(cx_value(&opts, T_TRACE), c.value);
        EXPECT_STREQ(cx_arg(&opts, T_TRACE), c.arg);
    }
    cx_options_t unknown = make_test_options();
    EXPECT_EXIT(process(unknown, {"--trace=loud"}), ::testing::ExitedWithCode(64),
                "option 'trace': 'loud' is not a keyword; the keywords are: nothing, debug-message, server-shell");
    // The three keywords are numbered 0 to 2, so 3 is the first number past the end.
    cx_options_t number = make_test_options();
    EXPECT_EXIT(process(number, {"--trace=3"}), ::testing::ExitedWithCode(64), "'3' is not a keyword");
}

TEST_F(Process, OptionalArgumentsAreOnlyTakenWhenAttached)
{
    cx_options_t opts = make_test_options();
    // Each "-M" or "--make-dep" is complete in itself, so the last "-M" leaves "file.def" alone.
    // That word has index 5, counting "testprog" as 0.
    int first = process(opts, {"--make-dep", "-MFdeps.d", "--make-dep=TQ", "-M", "file.def"});
    // All four occurrences count, with or without an argument, while the argument kept is that of
    // the last one.
    EXPECT_EQ(cx_state(&opts, T_MAKE_DEP).ov_count, 4u);
    EXPECT_EQ(cx_arg(&opts, T_MAKE_DEP), nullptr);  // the last one had none
    EXPECT_EQ(first, 5);

    cx_options_t attached = make_test_options();
    process(attached, {"-MFdeps.d"});
    // Everything after the flag letter is the argument, so the F stays part of it.
    EXPECT_STREQ(cx_arg(&attached, T_MAKE_DEP), "Fdeps.d");
}

TEST_F(Process, OperandsAndTheEndOfOptions)
{
    struct Case {
        Args args;
        int first_operand;
    };
    // The numbers are argv indexes with "testprog" at 0. An empty command line gives 1, one past
    // the end; "--" is stepped over, so "-T" at 3 is the operand; a lone "-" is an operand itself.
    const Case cases[] = {
        {{}, 1},
        {{"file.def"}, 1},
        {{"-W", "file.def", "-T", "x"}, 2},  // options end at the first operand
        {{"-W", "--", "-T"}, 3},
        {{"-"}, 1},
    };
    for (const Case &c : cases) {
        cx_options_t opts = make_test_options();
        EXPECT_EQ(process(opts, c.args), c.first_operand);
        // In two of the cases "-T" stands behind the end of options, and it must not be taken as a
        // flag there.
        EXPECT_FALSE(cx_have(&opts, T_OVERRIDE_TPL));
    }
}

TEST_F(Process, UsageErrorsNameTheProgramAndTheOption)
{
    struct Case {
        Args args;
        const char *message;
    };
    // An ambiguous abbreviation lists its candidates in table order. The later rows cover rules
    // between options: a forbidden pair, a missing companion, and two members of a class of which
    // one may be given.
    const Case cases[] = {
        {{"--bogus"}, "testprog: unknown option '--bogus'"},
        {{"-x"}, "testprog: unknown option '-x'"},
        {{"--t=1"}, "testprog: option '--t' is ambiguous: templ-dirs, timeout, trace, tembrel"},
        {{"--override-tpl"}, "testprog: option 'override-tpl' needs an argument"},
        {{"-T"}, "testprog: option '-T' needs an argument"},
        {{"-T", "a", "-T", "b"}, "testprog: option 'override-tpl' may appear only once"},
        {{"--writable=yes"}, "testprog: option '--writable' takes no argument"},
        {{"-s", "c", "-o", "h"}, "testprog: option 'skip-suffix' cannot be combined with 'select-suffix'"},
        {{"--first-indent=x"}, "testprog: option 'first-indent' requires 'indent'"},
        {{"--output=x", "--tembrel"}, "testprog: options 'output' and 'tembrel' cannot both be given"},
    };
    for (const Case &c : cases) {
        cx_options_t opts = make_test_options();
        // The closing $ makes the hint the last thing written, so a second message after it would
        // fail the case.
        EXPECT_EXIT(process(opts, c.args), ::testing::ExitedWithCode(64),
                    std::string(c.message) + "\nTry 'testprog --help' for more information.\n$")
            << c.args[0];
    }
}

TEST_F(Process, TooFewOccurrencesAreAUsageError)
{
    cx_options_t opts = make_test_options();
    // test_table is const, so the higher minimum is set in a copy that only this test uses.
    std::vector<cx_desc_t> table(opts.ox_table.begin(), opts.ox_table.end());
    table[T_SELECT_SUFFIX].od_min = 2;
    opts.ox_table = table;
    // The states are built again from the changed table so that the two agree entry for entry.
    opts.ox_state = cx_initial_states(opts.ox_table);
    EXPECT_EXIT(process(opts, {"-o", "c"}), ::testing::ExitedWithCode(64),
                "testprog: option 'select-suffix' must appear at least 2 times\n");
    // The failed run above happened in the child process. This record has seen no option yet, so
    // the count below is 2 and not 3.
    process(opts, {"-o", "c", "-o", "h"});
    EXPECT_EQ(cx_state(&opts, T_SELECT_SUFFIX).ov_count, 2u);
}

TEST_F(Process, OneEquivalenceMemberAndTheDisabledLead)
{
    cx_options_t opts = make_test_options();
    process(opts, {"--output=defs.out"});
    EXPECT_TRUE(cx_have(&opts, T_OUTPUT));
    EXPECT_FALSE(cx_have(&opts, T_TEMBREL));
    // The state of tembrel names output as the member used, although tembrel itself was not given.
    EXPECT_EQ(cx_state(&opts, T_TEMBREL).ov_equiv_member, T_OUTPUT);

    cx_options_t disabled = make_test_options();
    process(disabled, {"--no-tembrel"});
    EXPECT_TRUE(cx_disabled(&disabled, T_TEMBREL));
}

TEST_F(Process, ImmediateOptionsActBeforeAnythingElse)
{
    // A broken rc file does not keep help or version from working.
    write_file(home_ + "/.testprogrc", "bogus-option 1\n");
    cx_options_t version = make_test_options();
    // "--loop-limit=0" alone would exit with 64, so status 0 shows that the version option acted
    // first. Standard output goes to /dev/null to keep the text out of the test log.
    EXPECT_EXIT(
        {
            ASSERT_NE(freopen("/dev/null", "w", stdout), nullptr);
            process(version, {"--loop-limit=0", "--version"});
        },
        ::testing::ExitedWithCode(0), "");
    cx_options_t help = make_test_options();
    EXPECT_EXIT(
        {
            ASSERT_NE(freopen("/dev/null", "w", stdout), nullptr);
            process(help, {"-T", "x", "-?"});
        },
        ::testing::ExitedWithCode(0), "");
    cx_options_t usage = make_test_options();
    EXPECT_EXIT(
        {
            ASSERT_NE(freopen("/dev/null", "w", stdout), nullptr);
            process(usage, {"-u"});
        },
        ::testing::ExitedWithCode(0), "");
    cx_options_t broken = make_test_options();
    // Without an immediate option the same rc file is read and reported by path and line. The zero
    // statuses above thus come from the order of work, not from the file being overlooked.
    EXPECT_EXIT(process(broken, {}), ::testing::ExitedWithCode(64),
                "testprog: .*/home/.testprogrc:1: unknown option 'bogus-option'");
}

TEST_F(Process, VersionPrintsTheVersionText)
{
    cx_options_t opts = make_test_options();
    // EXPECT_EXIT matches only stderr, so standard output is pointed there first. The anchors then
    // require the version line to be the whole output.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            process(opts, {"-v"});
        },
        ::testing::ExitedWithCode(0), "^testprog 1.0\n$");
}

TEST_F(Process, ResetOptionReturnsToTheSavedState)
{
    // The setup gives all the options named in the cases, so a reset has something to undo each
    // time.
    const std::vector<std::string> setup = {"-D", "A", "-T", "x", "--loop-limit=5"};
    struct Case {
        Args reset;
        int option;
    };
    const Case cases[] = {
        {{"--reset-option=define"}, T_DEFINE},
        {{"-R", "T"}, T_OVERRIDE_TPL},
        {{"--reset-option", "loop-limit"}, T_LOOP_LIMIT},
    };
    for (const Case &c : cases) {
        cx_options_t opts = make_test_options();
        // The snapshot has to be taken before processing, while nothing is set; that is the state
        // a reset goes back to.
        optionSaveState(&opts);
        Args args = setup;
        args.insert(args.end(), c.reset.begin(), c.reset.end());
        process(opts, args);
        EXPECT_FALSE(cx_have(&opts, c.option)) << c.reset[0];
        // Resetting one option must leave the others alone: define stays set unless it was the one
        // reset.
        EXPECT_EQ(cx_have(&opts, T_DEFINE), c.option != T_DEFINE);
    }
    cx_options_t opts = make_test_options();
    // No state was saved for this record, and the reset then gives back the table's default of
    // 256.
    process(opts, {"--loop-limit=5", "-R", "loop-limit"});
    EXPECT_EQ(cx_value(&opts, T_LOOP_LIMIT), 256);

    cx_options_t unknown = make_test_options();
    EXPECT_EXIT(process(unknown, {"-R", "nonesuch"}), ::testing::ExitedWithCode(64), "unknown option 'nonesuch'");
}

TEST_F(Process, ProgramSetValuesComeFirst)
{
    cx_options_t opts = make_test_options();
    // Values set by the program are stored as written, "$@" and "$$" included. Those from the
    // command line are stacked behind them, so the program's directories come first.
    ASSERT_TRUE(optionSet(&opts, T_TEMPL_DIRS, "$@", CX_SET_PROGRAM));
    ASSERT_TRUE(optionSet(&opts, T_TEMPL_DIRS, "$$/../share/testprog", CX_SET_PROGRAM));
    process(opts, {"-L", "mine"});
    EXPECT_EQ(stack_of(opts, T_TEMPL_DIRS), (std::vector<std::string>{"$@", "$$/../share/testprog", "mine"}));
}

TEST_F(Process, BareNamesWithoutOperands)
{
    cx_options_t opts = make_bare_options();
    // One name is accepted bare, with "=", with a separate value, or behind one or two hyphens.
    // "-output" is read as a name here, not as a bundle of flags.
    process(opts, {"input=a.c", "input", "b.c", "--input=c.c", "-output", "x.def"});
    EXPECT_EQ(stack_of(opts, B_INPUT), (std::vector<std::string>{"a.c", "b.c", "c.c"}));
    EXPECT_STREQ(cx_arg(&opts, B_OUTPUT), "x.def");

    cx_options_t operand = make_bare_options();
    // This record exits with status 1 rather than 64, and its hint spells help without hyphens.
    EXPECT_EXIT(process(operand, {"file.c"}), ::testing::ExitedWithCode(1),
                "testprog: unknown option 'file.c'\nTry 'testprog help' for more information.\n$");
}

TEST_F(Process, OperandsRefusedWhereTheProgramSaysSo)
{
    cx_options_t opts = make_test_options();
    // The flag is cleared in this record only. "-W" is still accepted, and the error names the
    // first word that is no option.
    opts.ox_proc_flags &= ~CXP_OPERANDS;
    EXPECT_EXIT(process(opts, {"-W", "stray"}), ::testing::ExitedWithCode(64),
                "testprog: operand 'stray' is not allowed: this program takes options only");
}

TEST_F(Process, LoadLineAppliesOneSetting)
{
    cx_options_t opts = make_test_options();
    // Sets a value from the command line first, so that the rejected line further down has
    // something it could wrongly overwrite.
    process(opts, {"--loop-limit=7"});
    EXPECT_TRUE(optionLoadLine(&opts, "define X=1"));
    // Blanks around the setting are dropped, while the quotes keep the one inside the value.
    EXPECT_TRUE(optionLoadLine(&opts, "  define   \"two words\"  "));
    EXPECT_TRUE(optionLoadLine(&opts, "writable"));
    EXPECT_TRUE(optionLoadLine(&opts, "--indent=>>"));
    EXPECT_TRUE(optionLoadLine(&opts, "# only a comment"));
    EXPECT_EQ(stack_of(opts, T_DEFINE), (std::vector<std::string>{"X=1", "two words"}));
    EXPECT_TRUE(cx_have(&opts, T_WRITABLE));
    EXPECT_STREQ(cx_arg(&opts, T_INDENT), ">>");
    EXPECT_EQ(cx_state(&opts, T_DEFINE).ov_origin, CX_SET_LINE);
    // A later line replaces an earlier one without counting as a repeat.
    EXPECT_TRUE(optionLoadLine(&opts, "indent: ++"));
    EXPECT_STREQ(cx_arg(&opts, T_INDENT), "++");

    // Rejected lines return false and write a message instead of ending the program, so one
    // capture can collect all five.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(optionLoadLine(&opts, "override-tpl x.tpl"));
    EXPECT_FALSE(optionLoadLine(&opts, "nonesuch 1"));
    EXPECT_FALSE(optionLoadLine(&opts, "writable yes"));
    EXPECT_FALSE(optionLoadLine(&opts, "define 'open"));
    // A rejected number leaves the value as it was.
    EXPECT_FALSE(optionLoadLine(&opts, "loop-limit 0"));
    std::string errors = testing::internal::GetCapturedStderr();
    // Both the number and its text must survive, so the range check has to come before either is
    // stored.
    EXPECT_EQ(cx_value(&opts, T_LOOP_LIMIT), 7);
    EXPECT_STREQ(cx_arg(&opts, T_LOOP_LIMIT), "7");
    EXPECT_NE(errors.find("option 'override-tpl' cannot be preset"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unknown option 'nonesuch'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("option 'writable' takes no argument"), std::string::npos) << errors;
    EXPECT_NE(errors.find("the quoted value is not closed"), std::string::npos) << errors;
    EXPECT_NE(errors.find("value 0 is out of range"), std::string::npos) << errors;
}

// Numbers and keyword positions can still be read after optionFree, but the stacked strings are
// gone.
TEST_F(Process, FreeKeepsScalarValuesReadable)
{
    cx_options_t opts = make_test_options();
    process(opts, {"-t", "30", "--trace=debug", "-D", "A"});
    optionFree(&opts);
    EXPECT_EQ(cx_value(&opts, T_TIMEOUT), 30);
    EXPECT_EQ(cx_value(&opts, T_TRACE), 1);
    EXPECT_TRUE(stack_of(opts, T_DEFINE).empty());
}

} // namespace

namespace {

TEST_F(Process, DefaultsAreReadableBeforeProcessing)
{
    cx_options_t opts = make_test_options();
    // There is one state for each table entry from the start, so indexing by a T_ constant is
    // valid before optionProcess has run.
    ASSERT_EQ(opts.ox_state.size(), static_cast<size_t>(T_COUNT));
    EXPECT_EQ(cx_value(&opts, T_LOOP_LIMIT), 256);
    EXPECT_STREQ(cx_arg(&opts, T_TRACE), "nothing");
    EXPECT_FALSE(cx_have(&opts, T_DEFINE));
}

} // namespace
