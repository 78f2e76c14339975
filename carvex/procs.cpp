// The library's standard procedures that act instead of storing a value:
// reset-option, version and paged usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "carvex.h"
#include "report.h"
#include "state.h"
#include "usage.h"
#include "values.h"

// The option to reset is named by this option's own argument, either as a flag character or as a
// long name.
void optionResetOpt(cx_options_t *opts, const cx_desc_t *od)
{
    if (cx_is_request(opts))
        return;
    const char *name = cx_state(opts, od).ov_arg;
    if (name == nullptr || *name == '\0') {
        cx_fail(opts, "option '%s' needs the name of an option", cx_opt_name(*od).c_str());
        return;
    }
    int target;
    bool disabled = false;
    // A single character is tried as a flag first, so "v" means the flag v even when a long name
    // starts with v.
    if (name[1] == '\0' && cx_find_flag(opts, name[0]) >= 0) {
        target = cx_find_flag(opts, name[0]);
    } else {
        target = cx_find_name(opts, name, &disabled);
        if (target < 0) {
            // cx_find_name has already printed the message, so only the failure mark is set.
            // cx_fail would print a second one.
            opts->ox_failed = true;
            return;
        }
    }
    size_t t = static_cast<size_t>(target);
    opts->ox_state[t] = t < opts->ox_saved.size() ? opts->ox_saved[t] : cx_initial_state(opts->ox_table[t]);
    const cx_desc_t &reset = opts->ox_table[t];
    if (reset.od_callback != nullptr) {
        // Lets the option's procedure react to the reset, then puts the request back because the
        // reset option itself is still being applied.
        opts->ox_request = CX_REQ_RESET;
        reset.od_callback(opts, &reset);
        opts->ox_request = CX_REQ_SET;
    }
}

void optionPrintVersion(cx_options_t *opts, const cx_desc_t *)
{
    if (cx_is_request(opts))
        return;
    printf("%s\n", opts->ox_version != nullptr ? opts->ox_version : opts->pzProgName);
    cx_exit_checked(opts, EXIT_SUCCESS);
}

void optionPagedUsage(cx_options_t *opts, const cx_desc_t *)
{
    if (cx_is_request(opts))
        return;
    // A pager is used only on a terminal; redirected output gets the plain text.
    if (!isatty(STDOUT_FILENO)) {
        cx_print_usage(opts, stdout, true);
        cx_exit_checked(opts, EXIT_SUCCESS);
    }
    const char *pager = getenv("PAGER");
    fflush(stdout);
    FILE *pipe = popen(pager != nullptr && *pager != '\0' ? pager : "more", "w");
    if (pipe == nullptr) {
        cx_print_usage(opts, stdout, true);
        cx_exit_checked(opts, EXIT_SUCCESS);
    }
    cx_print_usage(opts, pipe, true);
    // Waits for the pager to finish, so the program does not exit while the user is still reading.
    pclose(pipe);
    exit(EXIT_SUCCESS);
}

