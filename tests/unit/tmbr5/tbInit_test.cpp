/*
 * Sets the globals and environment variables that the start-up, abort and final-check helpers
 * read, calls the helpers, and compares the resulting environment, text and exit status. Helpers
 * that return or throw run in the test process, so what they change stays visible to later tests
 * unless it is put back. Most done_check calls end the process, so they run inside EXPECT_EXIT,
 * where a child process takes the exit and the parent's globals stay as they were.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "run/opts.h"
#include "run/tembrel.h"
#include "tbInit.h"

namespace {

// A missing variable becomes readable text, because constructing a std::string from a null pointer
// is undefined behaviour.
std::string env(const char *name)
{
    const char *val = std::getenv(name);
    return val != nullptr ? val : "(unset)";
}

TEST(AddSysEnv, NormalisesAfterTheLeadingUnderscores)
{
    // Letters are lowered and inner punctuation turns into underscores, so "__X86-64.v2__" becomes
    // "__x86_64_v2__". The two hyphens that open "--KeepLead" survive.
    struct {
        const char *given;
        const char *exported;
    } const cases[] = {
        {"__Linux__", "__linux__"},
        {"__X86-64.v2__", "__x86_64_v2__"},
        {"__AbC9__", "__abc9__"},
        {"--KeepLead", "--keeplead"},
    };
    for (auto c : cases) {
        // An inherited value would be kept by add_sys_env and could hide a failure to export.
        unsetenv(c.exported);
        // The name is rewritten in place, so it needs a writable copy rather than the string
        // literal.
        char buf[256];
        std::strcpy(buf, c.given);
        add_sys_env(buf);
        EXPECT_STREQ(buf, c.exported);
        EXPECT_EQ(env(c.exported), "1") << c.given;
        unsetenv(c.exported);
    }
}

TEST(AddSysEnv, ExistingVariableIsLeftAlone)
{
    setenv("__tembrel__", "mine", 1);
    char buf[256] = "__tembrel__";
    add_sys_env(buf);
    EXPECT_EQ(env("__tembrel__"), "mine");
    unsetenv("__tembrel__");
}

TEST(PrepEnv, PreparesTheEnvironmentAndTheSearchPath)
{
    tembrelOptions.ox_state.clear();
    optionSaveState(&tembrelOptions);
    // One variable is preset to show that prep_env keeps it, while the preset LC_ALL below must be
    // overridden with "C".
    setenv("GUILE_WARN_DEPRECATED", "detailed", 1);
    unsetenv("__tembrel__");
    setenv("LC_ALL", "en_US.UTF-8", 1);

    prep_env();

    EXPECT_EQ(env("LC_ALL"), "C");
    EXPECT_EQ(env("GUILE_WARN_DEPRECATED"), "detailed");
    EXPECT_EQ(env("__tembrel__"), "1");
    const auto &dirs = opt_templ_dirs();
    ASSERT_EQ(dirs.size(), 2u);
    // Both entries are expected as literal text, with "$@" and "$$" still unexpanded.
    EXPECT_STREQ(dirs[0], "$@");
    EXPECT_STREQ(dirs[1], "$$/../share/tembrel");
}

TEST(StateNames, EveryStateHasItsNameAndOthersAreBogus)
{
    EXPECT_STREQ(state_name(PROC_STATE_INIT), "INIT");
    EXPECT_STREQ(state_name(PROC_STATE_GUILE_PRELOAD), "GUILE_PRELOAD");
    EXPECT_STREQ(state_name(PROC_STATE_DONE), "DONE");
    EXPECT_STREQ(state_name(COUNT_PROC_STATE), "** BOGUS **");
    EXPECT_STREQ(state_name(-1), "** BOGUS **");
}

TEST(TbAbendAt, ReportsAndThrowsWithOneNewline)
{
    // A newline is added only where the message lacks one, so both rows print exactly one.
    struct {
        const char *msg;
        const char *printed;
    } const cases[] = {
        {"no newline", "no newline\n"},
        {"has newline\n", "has newline\n"},
    };
    for (auto c : cases) {
        processing_state = PROC_STATE_LOAD_DEFS;
        oops_pfx = "PFX:";
        ::testing::internal::CaptureStderr();
        EXPECT_THROW(tb_abend_at(c.msg), tb_fatal_error);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("PFX:") + c.printed);
        // Besides throwing, the call moves the run to ABORTING and uses up the prefix, which is
        // why each pass sets both again.
        EXPECT_EQ(processing_state, PROC_STATE_ABORTING);
        EXPECT_STREQ(oops_pfx, "");
    }
    // The loop leaves the shared state at ABORTING, so it is reset for whatever runs next in this
    // process.
    processing_state = PROC_STATE_INIT;
}

// The final check ends the process with the status of the phase the run
// was in; in OPTIONS it returns so that the option library's status stands.
TEST(DoneCheck, StatusAndReportByState)
{
    // Starting from the same TEMBREL_EXIT_LOAD_ERROR, LOAD_DEFS ends with 3, LOAD_TPL with 4 and
    // ABORTING with 2, so the state decides the status there. The pattern "^$" demands an empty
    // standard error.
    struct {
        proc_state_t state;
        tembrel_exit_code_t code;  // exit_code when the check starts
        int status;
        const char *report;
    } const cases[] = {
        {PROC_STATE_DONE, TEMBREL_EXIT_SUCCESS, 0, "^$"},
        {PROC_STATE_LOAD_DEFS, TEMBREL_EXIT_LOAD_ERROR, 3, "^ABEND-ing in LOAD_DEFS state\n$"},
        {PROC_STATE_LOAD_TPL, TEMBREL_EXIT_LOAD_ERROR, 4, "^ABEND-ing in LOAD_TPL state\n$"},
        {PROC_STATE_GUILE_PRELOAD, TEMBREL_EXIT_LOAD_ERROR, 4, "^ABEND-ing in GUILE_PRELOAD state\n$"},
        {PROC_STATE_LIB_LOAD, TEMBREL_EXIT_OPTION_ERROR, 1, "^ABEND-ing in LIB_LOAD state\n$"},
        {PROC_STATE_ABORTING, TEMBREL_EXIT_LOAD_ERROR, 2, "^$"},
        {PROC_STATE_OPTIONS, TEMBREL_EXIT_OPTION_ERROR, 7, "^$"},  // returned: the caller's 7
    };
    for (auto c : cases) {
        EXPECT_EXIT(
            {
                last_scm_cmd = nullptr;
                oops_pfx = "";
                processing_state = c.state;
                exit_code = c.code;
                done_check();
                std::exit(7);
            },
            ::testing::ExitedWithCode(c.status), c.report)
            << state_name(c.state);
    }
}

TEST(DoneCheck, ShowsTheFailingSchemeCommand)
{
    // The report is matched as a regular expression, hence the escaped parentheses; "=+" accepts a
    // closing rule of any length.
    EXPECT_EXIT(
        {
            processing_state = PROC_STATE_ABORTING;
            last_scm_cmd = "(bad form)";
            done_check();
        },
        ::testing::ExitedWithCode(TEMBREL_EXIT_BAD_TEMPLATE),
        "^Failing Guile command:  = = = = =\n\n\\(bad form\\)\n\n=+\n$");
}

TEST(DoneCheck, CgiErrorsAreHandedToTheBrowser)
{
    std::string dir = ::testing::TempDir();
    std::string err_file = dir + "/cgi-stderr-test";
    std::string out_file = dir + "/cgi-stdout-test";
    // The child points its own standard output and error at files, so the parent has no error text
    // to match and passes an empty pattern. The evidence is read from the files afterwards.
    EXPECT_EXIT(
        {
            int err = open(err_file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            dup2(out, STDOUT_FILENO);
            cgi_stderr = strdup(err_file.c_str());
            last_scm_cmd = nullptr;
            std::fputs("page so far\n", stdout);
            std::fputs("what went wrong\n", stderr);
            processing_state = PROC_STATE_DONE;
            exit_code = TEMBREL_EXIT_SUCCESS;
            done_check();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_NE(access(err_file.c_str(), F_OK), 0) << "temporary file removed";
    FILE *fp = std::fopen(out_file.c_str(), "r");
    // Stops the test here, since reading from a null stream would crash it.
    ASSERT_NE(fp, nullptr);
    char buf[100] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, fp);
    std::fclose(fp);
    std::remove(out_file.c_str());
    // Order matters: page text written before the check must precede the error text appended to
    // it.
    EXPECT_EQ(std::string(buf, n), "page so far\nwhat went wrong\n");
}

}  // namespace
