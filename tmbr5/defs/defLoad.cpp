// The definitions input: where the definitions come from (no input, the
// CGI form, standard input, a FIFO or a file) and which reader builds the
// tree from them (the definitions parser or the JSON reader).
#include "defs/defLoad.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "carvex.h"
#include "defs/defDirect.h"
#include "defs/defJson.h"
#include "defs/defLex.h"
#include "defs/defParse.h"
#include "defs/tbCgi.h"
#include "output/tbDep.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"

namespace {

constexpr size_t STDIN_FIRST_SIZE = 16360;

def_input_mode_t input_from_stdin(size_t *size_hint)
{
    outfile_time = tb_now();
    *size_hint = STDIN_FIRST_SIZE;
    return INPUT_STDIN;
}

}  // namespace

def_input_mode_t ready_def_input(const char **name, size_t *size_hint)
{
    if (opt_definitions_disabled()) {
        base_ctx = new_scan_ctx("@@ No-Definitions @@", "", 0, 1);
        if (!opt_source_time())
            outfile_time = tb_now();
        return INPUT_DONE;
    }

    *name = opt_definitions() != nullptr ? opt_definitions() : "-";
    if (tracing(TRACE_EXPRESSIONS))
        fputs("Definition Load:\n", trace_fp);

    if (std::strcmp(*name, "-") == 0) {
        *name = "stdin";
        cx_state(&tembrelOptions, OPT_IDX_DEFINITIONS).ov_arg = *name;
        if (const char *method = getenv("REQUEST_METHOD"); method != nullptr) {
            loadCgi(method);
            cctx = base_ctx;
            dp_run_fsm();
            return INPUT_DONE;
        }
        return input_from_stdin(size_hint);
    }

    struct stat st;
    if (stat(*name, &st) != 0)
        tb_fserr("stat", *name);
    if (S_ISREG(st.st_mode)) {
        *size_hint = static_cast<size_t>(st.st_size);
        outfile_time = opt_source_time() ? st.st_mtim : tb_now();
        raise_outfile_time(st);  // never older than the file, even one dated ahead
        return INPUT_FILE;
    }
    if (S_ISFIFO(st.st_mode)) {
        input_from_stdin(size_hint);
        return INPUT_FIFO;
    }
    errno = EINVAL;
    tb_fserr("open non-regular file", *name);
}

void read_defs()
{
    const char *name = nullptr;
    size_t size_hint = 0;
    def_input_mode_t mode = ready_def_input(&name, &size_hint);
    if (mode == INPUT_DONE)
        return;

    scan_ctx_t *ctx;
    if (mode == INPUT_STDIN) {
        ctx = read_def_stream(stdin, name, size_hint);
    } else if (mode == INPUT_FIFO) {
        FILE *fp = fopen(name, "r");
        if (fp == nullptr)
            tb_fserr("open", name);
        ctx = read_def_stream(fp, name, size_hint);
        fclose(fp);
    } else {
        ctx = read_def_file(name, size_hint);
        if (ctx == nullptr)
            tb_abend_at("No definition data were read");
        if (dep_fp != nullptr)
            add_source_file(name);
    }
    base_ctx = cctx = ctx;
    if (json_input_wanted(name))
        load_json_defs(ctx, std::strlen(ctx->scx_data));
    else
        dp_run_fsm();
}

void unload_defs() {}

void reset_def_tree()
{
    clear_def_tree();
    new_entry_name = nullptr;
    reset_def_lexer();
    reset_directives();
}
