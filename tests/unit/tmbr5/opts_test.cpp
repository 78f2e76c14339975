/*
 * Checks how command line options, option lines and environment variables end up in the globals
 * and accessor functions of the run. The fixture puts the option state and the dependency globals
 * back to their defaults, and table tests call its SetUp again for each row, so one row cannot
 * feed the next. Most options go in through optionSet as command line settings; some tests write
 * the option state or load a text line instead. Results are read back through dep_file,
 * dep_target, dep_phonies, cx_have and the opt_ accessors.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "run/opts.h"
#include "run/tembrel.h"

namespace {

// Every test starts from the option defaults and no dependency request.
class Opts : public ::testing::Test {
protected:
    // Runs once before a test by way of the framework, and again from inside the table loops to
    // separate the rows. It therefore has to cope with names left by the previous row as well as
    // with null ones.
    void SetUp() override
    {
        tembrelOptions.ox_state.clear();
        optionSaveState(&tembrelOptions);
        // The names are the run's own copies: an earlier case's go.
        std::free(const_cast<char *>(dep_file));
        // free accepts null, so the first run needs no check. Clearing both pointers afterwards
        // keeps the next SetUp from freeing the same name twice.
        std::free(const_cast<char *>(dep_target));
        dep_file = nullptr;
        dep_target = nullptr;
        dep_phonies = 0;
        unsetenv("TEMBREL_MAKE_DEP");
        unsetenv("DEPENDENCIES_OUTPUT");
    }
    // No option a test gave stays for the tests after it.
    void TearDown() override
    {
        unsetenv("TEMBREL_MAKE_DEP");
        unsetenv("DEPENDENCIES_OUTPUT");
        tembrelOptions.ox_state.clear();
    }

    // Applies one option as if it came from the command line and returns whether the value was
    // accepted.
    static bool set(int idx, const char *arg) { return optionSet(&tembrelOptions, idx, arg, CX_SET_CMDLINE); }
    // Turns a null pointer into printable text, so an expected null compares equal to an actual
    // null and shows readably in a failure.
    static const char *str(const char *p) { return p != nullptr ? p : "(null)"; }
};

// ------------------------------------------------------------ make-dep args

TEST_F(Opts, MakeDepArgumentsRecordTheRequest)
{
    // A row is a series of arguments given one after another, with the request they add up to.
    // Leading M's and blanks before the name are dropped, so "MMT out/all" gives the target
    // "out/all". Q differs from T in doubling dollars, and P adds a phony request. D, G, M and the
    // empty argument are accepted but leave the three globals alone.
    struct {
        std::vector<const char *> args;
        const char *file, *target;
        int phonies;
    } const cases[] = {
        {{"F deps.d"}, "deps.d", nullptr, 0},
        {{"MF  deps.d"}, "deps.d", nullptr, 0},
        {{"MMT out/all"}, nullptr, "out/all", 0},
        {{"Q $(OBJ)/x"}, nullptr, "$$(OBJ)/x", 0},
        {{"P"}, nullptr, nullptr, 1},
        {{"D", "G", "M", ""}, nullptr, nullptr, 0},
        {{"Ffile.d", "Ttarget", "P"}, "file.d", "target", 1},
    };
    for (const auto &c : cases) {
        // Without this reset the second row with a file name would count as a duplicate, which is
        // a usage error and ends the process.
        SetUp();
        for (const char *arg : c.args)
            ASSERT_TRUE(set(OPT_IDX_MAKE_DEP, arg)) << arg;
        EXPECT_STREQ(str(dep_file), str(c.file)) << c.args[0];
        EXPECT_STREQ(str(dep_target), str(c.target)) << c.args[0];
        EXPECT_EQ(dep_phonies, c.phonies) << c.args[0];
    }
}

TEST_F(Opts, BadMakeDepArgumentsAreUsageErrors)
{
    // In the rows with two arguments the first one is valid alone; the error must come from the
    // second meeting what the first stored.
    struct {
        std::vector<const char *> args;
        const char *message;
    } const cases[] = {
        {{"X"}, "invalid make dependency option:  unknown dependency type:  X"},
        {{"Ta", "Tb"}, "invalid make dependency option:  duplicate make target"},
        {{"Ta", "Qb"}, "invalid make dependency option:  duplicate make target"},
        {{"Fa", "Fb"}, "invalid make dependency option:  duplicate make target"},
        {{"F  "}, "invalid make dependency option:  missing name after F"},
    };
    for (const auto &c : cases) {
        // The statement runs in a child process, so names stored there never reach the parent, and
        // the rows need no SetUp between them. The exit with 0 is reached when the arguments were
        // all accepted, and then fails the exit code check. The message is a pattern searched for
        // in the child's standard error.
        EXPECT_EXIT(
            {
                for (const char *arg : c.args)
                    set(OPT_IDX_MAKE_DEP, arg);
                std::exit(0);
            },
            ::testing::ExitedWithCode(TEMBREL_EXIT_USAGE_ERROR),
            std::string("tembrel usage error:\n") + c.message)
            << c.args[0];
    }
}

TEST_F(Opts, MakeQuoteStrDoublesEveryDollar)
{
    auto quoted = [](const char *txt) {
        // The quoted text is a heap block that the caller owns; the unique_ptr frees it once the
        // lambda has copied it into a string.
        std::unique_ptr<char, decltype(&std::free)> res(make_quote_str(txt), &std::free);
        return std::string(res.get());
    };
    // Dollars are doubled one by one with no regard to neighbours: the single one becomes two and
    // the existing pair becomes four.
    EXPECT_EQ(quoted("a$b$$c"), "a$$b$$$$c");
    EXPECT_EQ(quoted(""), "");
}

// ---------------------------------------------- make-dep from the environment

TEST_F(Opts, MakeDepEnvironmentValues)
{
    // The words for no and yes count in either letter case, but only as whole values:
    // "yesterday.d" is a file name. A leading 0 refuses whatever follows it. Other text is a file
    // name, optionally followed by blanks and a target.
    struct {
        const char *var, *value;
        bool requested;
        const char *file, *target;
    } const cases[] = {
        {"TEMBREL_MAKE_DEP", "", false, nullptr, nullptr},
        {"TEMBREL_MAKE_DEP", "0anything", false, nullptr, nullptr},
        {"TEMBREL_MAKE_DEP", "no", false, nullptr, nullptr},
        {"TEMBREL_MAKE_DEP", "False", false, nullptr, nullptr},
        {"TEMBREL_MAKE_DEP", "1", true, nullptr, nullptr},
        {"TEMBREL_MAKE_DEP", "yes", true, nullptr, nullptr},
        {"TEMBREL_MAKE_DEP", "TRUE", true, nullptr, nullptr},
        {"TEMBREL_MAKE_DEP", "out.d", true, "out.d", nullptr},
        {"TEMBREL_MAKE_DEP", "out.d  all-target", true, "out.d", "all-target"},
        {"TEMBREL_MAKE_DEP", "yesterday.d", true, "yesterday.d", nullptr},
        {"DEPENDENCIES_OUTPUT", "gcc.d tgt", true, "gcc.d", "tgt"},
    };
    for (const auto &c : cases) {
        SetUp();
        // SetUp has just unset both variables, so the row's variable is the only one of the two
        // that check_make_dep_env can find.
        setenv(c.var, c.value, 1);
        check_make_dep_env();
        EXPECT_EQ(cx_have(&tembrelOptions, OPT_IDX_MAKE_DEP), c.requested) << c.value;
        EXPECT_STREQ(str(dep_file), str(c.file)) << c.value;
        EXPECT_STREQ(str(dep_target), str(c.target)) << c.value;
    }
}

TEST_F(Opts, DependenciesOutputOnlyWhenTembrelMakeDepIsUnset)
{
    // The value "no" asks for nothing, yet its presence is enough to keep DEPENDENCIES_OUTPUT from
    // being consulted.
    setenv("TEMBREL_MAKE_DEP", "no", 1);
    setenv("DEPENDENCIES_OUTPUT", "gcc.d", 1);
    check_make_dep_env();
    EXPECT_FALSE(cx_have(&tembrelOptions, OPT_IDX_MAKE_DEP));
    EXPECT_EQ(dep_file, nullptr);
}

// -------------------------------------------------------------- base name

TEST_F(Opts, BaseNameFromTheDefinitionsFile)
{
    // The directory goes first, then everything from the first dot on: "dir/sub/name.part.def"
    // becomes "name.part.def" and then "name". A name that starts with a dot leaves an empty base,
    // and "-" stands for standard input even behind a directory.
    struct {
        const char *defs;
        const char *base;
    } const cases[] = {
        {"dir/sub/name.part.def", "name"},
        {"plain", "plain"},
        {"-", "stdin"},
        {"dir/-", "stdin"},
        {".hidden.def", ""},
    };
    for (auto c : cases) {
        SetUp();
        // The argument is written straight into the option's state, so no option processing runs
        // and the file need not exist.
        cx_state(&tembrelOptions, OPT_IDX_DEFINITIONS).ov_arg = c.defs;
        define_base_name();
        EXPECT_STREQ(opt_base_name(), c.base) << c.defs;
        // A derived base name must not look as if the user had given the option.
        EXPECT_FALSE(cx_have(&tembrelOptions, OPT_IDX_BASE_NAME));
    }
}

TEST_F(Opts, BaseNameWithoutDefinitionsIsBaseless)
{
    cx_opt_state_t &defs = cx_state(&tembrelOptions, OPT_IDX_DEFINITIONS);
    // A count of one together with the disabled flag plays a definitions option that was given in
    // its negative form.
    defs.ov_count = 1;
    defs.ov_disabled = true;
    define_base_name();
    EXPECT_STREQ(opt_base_name(), "baseless");
    EXPECT_EQ(opt_definitions(), nullptr);
}

// --------------------------------------------------------------- defines

TEST_F(Opts, DefinesGoIntoTheEnvironment)
{
    // Values inherited from the calling environment could otherwise satisfy the checks below.
    unsetenv("TB_BARE");
    unsetenv("TB_VALUED");
    set(OPT_IDX_DEFINE, "TB_BARE");
    set(OPT_IDX_DEFINE, "TB_VALUED=a=b");
    set(OPT_IDX_DEFINE, "TB_GONE=x");
    set(OPT_IDX_UNDEFINE, "TB_GONE");
    // A name without a value becomes "1", and the split is at the first equal sign, so TB_VALUED
    // keeps "a=b". The undefine takes TB_GONE out of the list before anything is exported.
    put_defines_into_env();
    EXPECT_STREQ(str(std::getenv("TB_BARE")), "1");
    EXPECT_STREQ(str(std::getenv("TB_VALUED")), "a=b");
    EXPECT_EQ(std::getenv("TB_GONE"), nullptr);
}

// ------------------------------------------------------- numeric ranges

TEST_F(Opts, NumericRanges)
{
    // The rows sit on both sides of the limits. The loop limit takes -1 or 1 to 16777216, and
    // "16m" is that same upper end, 16 * 1024 * 1024. The timeout takes 0 to 3600.
    struct {
        int idx;
        const char *arg;
        bool accepted;
    } const cases[] = {
        {OPT_IDX_LOOP_LIMIT, "-1", true},   {OPT_IDX_LOOP_LIMIT, "1", true},
        {OPT_IDX_LOOP_LIMIT, "16777216", true}, {OPT_IDX_LOOP_LIMIT, "16m", true},
        {OPT_IDX_LOOP_LIMIT, "0", false},   {OPT_IDX_LOOP_LIMIT, "-2", false},
        {OPT_IDX_LOOP_LIMIT, "16777217", false}, {OPT_IDX_TIMEOUT, "0", true},
        {OPT_IDX_TIMEOUT, "3600", true},    {OPT_IDX_TIMEOUT, "3601", false},
        {OPT_IDX_TIMEOUT, "-1", false},     {OPT_IDX_TIMEOUT, "ten", false},
    };
    for (auto c : cases) {
        SetUp();
        ::testing::internal::CaptureStderr();
        bool accepted = set(c.idx, c.arg);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(accepted, c.accepted) << c.arg << ": " << err;
        // Checks both directions at once: a refusal must print something, and an accepted value
        // must print nothing.
        EXPECT_EQ(err.empty(), accepted) << c.arg << ": a refusal says why, nothing else does";
    }
}

TEST_F(Opts, RejectedValueLeavesTheFormerOne)
{
    ASSERT_TRUE(set(OPT_IDX_LOOP_LIMIT, "10"));
    ::testing::internal::CaptureStderr();
    // The refused value arrives by a text line this time, and must not overwrite the 10 stored
    // before. The capture only keeps the message out of the test output.
    EXPECT_FALSE(opt_load_line("loop-limit 0"));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(opt_loop_limit(), 10);
}

TEST_F(Opts, DefaultsBeforeAnyOptionIsGiven)
{
    EXPECT_EQ(opt_loop_limit(), 256);
    EXPECT_EQ(opt_timeout(), 10);
    EXPECT_EQ(trace_level(), TRACE_NOTHING);
    EXPECT_FALSE(opt_writable());
    EXPECT_FALSE(opt_source_time());
    EXPECT_STREQ(shell_program, TEMBREL_DEFAULT_SHELL);
}

// ------------------------------------------------------------- trace level

TEST_F(Opts, TraceKeywords)
{
    struct {
        const char *arg;
        int level;
    } const cases[] = {
        {"nothing", TRACE_NOTHING},          {"debug-message", TRACE_DEBUG_MESSAGE},
        {"server-shell", TRACE_SERVER_SHELL}, {"templates", TRACE_TEMPLATES},
        {"block-macros", TRACE_BLOCK_MACROS}, {"expressions", TRACE_EXPRESSIONS},
        {"everything", TRACE_EVERYTHING},
    };
    for (auto c : cases) {
        SetUp();
        ASSERT_TRUE(set(OPT_IDX_TRACE, c.arg)) << c.arg;
        EXPECT_EQ(trace_level(), c.level) << c.arg;
    }
    ::testing::internal::CaptureStderr();
    // An unknown keyword is refused with a message, not mapped to some level.
    EXPECT_FALSE(set(OPT_IDX_TRACE, "loud"));
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
}

// --------------------------------------------------------------- writable

TEST_F(Opts, WritableUserChoiceAndProgramSetting)
{
    // A setting made by the program changes the result but does not count as the user's choice;
    // the option line after it does both.
    opt_set_writable(true);
    EXPECT_TRUE(opt_writable());
    EXPECT_FALSE(opt_writable_by_user());

    ASSERT_TRUE(optionLoadLine(&tembrelOptions, "not-writable"));
    EXPECT_FALSE(opt_writable());
    EXPECT_TRUE(opt_writable_by_user());
}

TEST_F(Opts, CallbacksStoreTheirValues)
{
    ASSERT_TRUE(set(OPT_IDX_OVERRIDE_TPL, "main.tpl"));
    EXPECT_STREQ(str(tpl_fname), "main.tpl");
    ASSERT_TRUE(set(OPT_IDX_SHELL, "/bin/sh"));
    EXPECT_STREQ(shell_program, "/bin/sh");
    // SetUp does not touch these two globals, so the test restores them itself.
    // DefaultsBeforeAnyOptionIsGiven compares shell_program with the default and can run in the
    // same process.
    shell_program = TEMBREL_DEFAULT_SHELL;
    tpl_fname = nullptr;
}

}  // namespace
