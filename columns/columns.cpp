// columns: lays the lines of its input out in columns, rows or filled
// paragraphs.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "layout.h"
#include "opts.h"

namespace {

const char* input_name(const cx_options_t* opts)
{
    // This name serves messages only; the entries are read through stdin either way.
    return cx_have(opts, INDEX_OPT_INPUT) ? cx_arg(opts, INDEX_OPT_INPUT) : "standard input";
}

} // namespace

int main(int argc, char** argv)
{
    optionProcess(&columnsOptions, argc, argv);

    col_settings_t cfg;
    std::string error;
    if (!col_settings_from(&columnsOptions, cfg, error)) {
        std::fprintf(stderr, "columns: %s\n", error.c_str());
        return columnsOptions.ox_usage_exit;
    }

    col_state_t st;
    col_prepare(cfg, st);
    col_sink_t out(stdout);
    switch (lay_out(cfg, st, stdin, out)) {
    case read_status_t::READ_OK:
        break;
    case read_status_t::READ_NO_INPUT:
        std::fputs("columns warning:  no input text was read\n", stderr);
        // Empty input counts as a warning, so the exit status stays 0.
        return 0;
    case read_status_t::READ_FAILED: {
        // Saved at once, because later library calls may change errno.
        int err = errno;
        std::fprintf(stderr, "Error %d (%s) reading %s\n", err, std::strerror(err),
                     input_name(&columnsOptions));
        return 1;
    }
    }
    // The sink has no destructor that writes, so without this call the text still in its buffer
    // would be lost. Write errors remembered since the first put also surface here.
    if (!out.flush()) {
        int err = out.error();
        std::fprintf(stderr, "Error %d (%s) writing standard output\n", err, std::strerror(err));
        return 1;
    }
    return 0;
}
