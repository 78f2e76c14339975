// A small option table that exercises every feature of the option library,
// and a hermetic fixture: HOME and the working directory are fresh temporary
// directories, and no TESTPROG_* variable leaks in from outside.
#ifndef TESTS_UNIT_CARVEX_TEST_TABLE_H
#define TESTS_UNIT_CARVEX_TEST_TABLE_H

#include "carvex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

enum test_opt_t {
    T_HEAD_INPUT,
    T_TEMPL_DIRS,
    T_OVERRIDE_TPL,
    T_LIB_TEMPLATE,
    T_DEFINITIONS,
    T_WRITABLE,
    T_LOOP_LIMIT,
    T_TIMEOUT,
    T_TRACE,
    T_DEFINE,
    T_UNDEFINE,
    T_MAKE_DEP,
    T_SKIP_SUFFIX,
    T_SELECT_SUFFIX,
    T_INDENT,
    T_FIRST_INDENT,
    T_OUTPUT,
    T_TEMBREL,
    T_SHOW_DEFS,
    T_HEAD_HELP,
    T_RESET_OPTION,
    T_VERSION,
    T_HELP,
    T_USAGE,
    T_SAVE_OPTS,
    T_LOAD_OPTS,
    T_COUNT
};

extern const cx_desc_t test_table[T_COUNT];

// A fresh record over test_table: long and short options, environment,
// operands, rc files ".testprogrc" in "$HOME" then ".", usage status 64.
cx_options_t make_test_options();

// A record naming its options without hyphens and taking no operands.
enum bare_opt_t { B_INPUT, B_OUTPUT, B_HELP, B_COUNT };
cx_options_t make_bare_options();

// Runs optionProcess with "testprog" and args; returns the first operand index.
int process(cx_options_t &opts, const std::vector<std::string> &args);

class CarvexTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file (relative to the working directory unless absolute).
    void write_file(const std::string &path, const std::string &text);
    std::string read_file(const std::string &path);

    std::string home_;   // HOME for the test
    std::string work_;   // working directory for the test
    std::string saved_cwd_;
};

// The stacked values of one option as strings.
std::vector<std::string> stack_of(const cx_options_t &opts, int index);

#endif
