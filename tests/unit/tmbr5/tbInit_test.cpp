#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "opts.h"
#include "tbInit.h"
#include "tembrel.h"

namespace {

std::string env(const char *name)
{
    const char *val = std::getenv(name);
    return val != nullptr ? val : "(unset)";
}

TEST(AddSysEnv, NormalisesAfterTheLeadingUnderscores)
{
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
        unsetenv(c.exported);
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
    setenv("GUILE_WARN_DEPRECATED", "detailed", 1);
    unsetenv("__tembrel__");
    setenv("LC_ALL", "en_US.UTF-8", 1);

    prep_env();

    EXPECT_EQ(env("LC_ALL"), "C");
    EXPECT_EQ(env("GUILE_WARN_DEPRECATED"), "detailed");
    EXPECT_EQ(env("__tembrel__"), "1");
    const auto &dirs = opt_templ_dirs();
    ASSERT_EQ(dirs.size(), 2u);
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
        EXPECT_EQ(processing_state, PROC_STATE_ABORTING);
        EXPECT_STREQ(oops_pfx, "");
    }
    processing_state = PROC_STATE_INIT;
}

}  // namespace
