// Helpers the tembrel unit tests share: a booted Scheme, a private working
// directory, engine state as a fresh run has it, templates loaded and run
// over definitions, and the reports of what fails.
#ifndef TESTS_UNIT_TMBR5_TEST_SUPPORT_H
#define TESTS_UNIT_TMBR5_TEST_SUPPORT_H

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "defs/defLoad.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"

struct templ_t;

// Guile booted with tembrel's procedures, once per process
// (expGuile_test.cpp).
void boot_scheme_for_tests();

// The definition tree as text (defParse_test.cpp).
namespace tree_test {

// "name[index]:line='text'" or "name[index]:line{members}" for every entry
// of a sibling list, twins in chain order, separated by blanks; a broken
// twin chain shows as "BROKEN name: why".
std::string dump(const def_ent_t *list);

}  // namespace tree_test

// Files, engine state and failure reports (tpLoad_test.cpp).
namespace tpl_test {

// Enters a fresh temporary directory; the previous one comes back and the
// directory goes when the result is released.
std::shared_ptr<void> enter_work_dir();

// Engine state as a fresh run has it, with an option state to read from.
void reset_engine();
// The same, then no option state, as other tests of the process expect.
void release_engine();

// An option value as option processing leaves it when the user gave it.
void set_option(tembrel_opt_t idx, long value);

void write_file(const std::string &path, const std::string &text);
std::string read_file(const std::string &path);
// Permission bits and modification time; 0 for a missing file.
mode_t mode_of(const std::string &path);
time_t mtime_of(const std::string &path);
// Modification time in nanoseconds since the epoch; 0 for a missing file.
long long mtime_ns_of(const std::string &path);
long long ns_of(const struct timespec &ts);

// Loads `text` as the main template file `name` in the working directory.
templ_t *load_template(const std::string &text, const std::string &name = "t.tpl");

// What a fatal error printed, or "(no error)".
std::string fatal_message(const std::function<void()> &run);
// The message of a Scheme error, or "(no error)".
std::string scheme_error_message(const std::function<void()> &run);

}  // namespace tpl_test

// Whole template runs over definitions (funcFor_test.cpp).
namespace loops_test {

struct run_result {
    std::string out;  // the output file
    std::string err;  // standard error, where the trace goes too
    std::string failure;  // a fatal report or Scheme error, else ""
};

// Runs `body` (the template after its header line, so body line 1 is line 2
// of t.tpl) over `defs` with the given trace level and loop limit.
run_result run_template(const std::string &defs, const std::string &body, int trace = TRACE_NOTHING,
                        long loop_limit = 256);
// The output of a run that must succeed.
std::string render(const std::string &defs, const std::string &body);
// The report of a run that must fail.
std::string failure_of(const std::string &defs, const std::string &body);

// A template body and the output it must give.
struct render_case {
    const char *what;
    const char *body;
    const char *out;
};

// Boots Scheme with two procedures for tests of the walk:
// (test-jump [n]) leaves jump n pending on the current frame, as BREAK (2,
// the default), CONTINUE (1) and RETURN (3) do; (test-abandon-pass)
// abandons the pass.
void boot_with_test_procs();

}  // namespace loops_test

#endif
