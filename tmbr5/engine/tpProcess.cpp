// The generation engine: the macro walk and one pass per output suffix.
#include "engine/tpProcess.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "carvex.h"
#include "defs/defLoad.h"
#include "engine/macroKinds.h"
#include "output/tbDep.h"
#include "run/opts.h"
#include "run/stackRoom.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "snv.h"

const char *curr_sfx = "* NONE *";


namespace {

// ---------------------------------------------------------------- passes

// The per-suffix file just opened becomes the root entry of the pass.
void move_top_to_root()
{
    out_stack_t *top = cur_fpstack;
    out_root = *top;
    free(top);
    out_root.stk_flags &= ~OSF_ALLOCATED;
    out_root.stk_prev = nullptr;
    cur_fpstack = &out_root;
}

// After an abandoned pass the next one starts from the root frame with no
// loop states.
void reset_frames()
{
    curr_ivk_info = &root_ivk_info;
    root_ivk_info.ii_jump = LOOP_JMP_OKAY;
    free_for_context(1);
}

std::string curr_sfx_text;

void set_pass_suffix(const char *sfx)
{
    curr_sfx_text = sfx;
    curr_sfx = curr_sfx_text.c_str();
}

void free_output_specs()
{
    while (output_specs != nullptr)
        output_specs = next_out_spec(output_specs);
}

void gen_whole(templ_t *tpl)
{
    gen_block(tpl, tpl->td_macros, tpl->td_macros + tpl->td_mac_ct);
}

// A file that cannot be opened is reported at the header line naming its
// suffix (a stand-in macro there), or without a line for a suffix from the
// command line; never at a macro of the pass before.
void open_pass_output(out_spec_t *os)
{
    macro_t at_suffix{};
    at_suffix.md_code = static_cast<mac_func_t>(-1);
    at_suffix.md_line = os->os_line;
    cur_macro = os->os_line > 0 ? &at_suffix : nullptr;
    open_output(os);
    cur_macro = nullptr;
}

void run_suffix_pass(templ_t *tpl, out_spec_t *os)
{
    if (tracing(TRACE_EVERYTHING)) {
        snv_fprintf(trace_fp, "Starting %s template\n", os->os_sfx);
        fflush(trace_fp);
    }
    open_pass_output(os);
    move_top_to_root();
    set_pass_suffix(os->os_sfx);
    curr_def_ctx = root_def_ctx;
    gen_whole(tpl);
    out_close_all(false);
}

// ----------------------------------------------------- standard output

// In CGI mode the output is collected first, so that an error report can
// still replace it, and gets a content type when it brings none.
void divert_cgi_output(templ_t *tpl)
{
    FILE *fp = tmpfile();
    if (fp == nullptr)
        tb_fserr("open for output", "a temporary file");
    auto *div = static_cast<out_stack_t *>(cx_malloc(sizeof(out_stack_t)));
    *div = {OSF_ALLOCATED | OSF_NO_UNLINK | OSF_NO_CHMOD | OSF_STATIC_NAME | OSF_TEMP_FILE,
            cur_fpstack, fp, "stdout"};
    cur_fpstack = div;
    gen_whole(tpl);
    while (cur_fpstack != div && cur_fpstack->stk_prev != nullptr)
        out_close(0);
    if (cur_fpstack != div)
        return;

    flush_entry(div);
    std::string text;
    long len = ftell(fp);
    if (len > 0) {
        text.resize(len);
        rewind(fp);
        if (fread(text.data(), 1, len, fp) != static_cast<size_t>(len))
            tb_fserr("re-read output", "stdout");
    }
    out_close(0);
    if (option_strneqvcmp(text.c_str(), "content-type:", 13) != 0)
        out_puts("content-type: text/html\n\n");
    out_write(text.data(), text.size());
}

}  // namespace

// -------------------------------------------------------- the macro walk

void trace_from(const templ_t *tpl, const macro_t *mac)
{
    if (tracing(TRACE_EVERYTHING))
        std::fprintf(trace_fp, "\tfrom %s line %d\n", tpl->td_file, mac->md_line);
}

void trace_macro(templ_t *tpl, macro_t *mac)
{
    int code = (mac->md_code >= 0 && mac->md_code < FUNC_CT) ? mac->md_code : FTYP_BOGUS;
    snv_fprintf(trace_fp, "%-10s (%2X) in %s at line %d\n", tb_fun_names[code],
            static_cast<unsigned>(mac->md_code), tpl->td_file, mac->md_line);
    if (mac->md_txt_off == 0)
        return;
    const char *text = tpl_str(tpl, mac->md_txt_off);
    size_t len = std::strcspn(text, "\n");
    snv_fprintf(trace_fp, "  %.*s\n", static_cast<int>(len < 32 ? len : 32), text);
}

void gen_block(templ_t *tpl, macro_t *mac, macro_t *emac)
{
    current_tpl = tpl;
    tb_check_stack_room();
    while (mac != nullptr && mac < emac) {
        int code = (mac->md_code >= 0 && mac->md_code < FUNC_CT) ? mac->md_code : FTYP_BOGUS;
        scribble_free();
        if (tracing(TRACE_EVERYTHING))
            trace_macro(tpl, mac);
        cur_macro = mac;
        mac = macro_handlers[code](tpl, mac);
        if (curr_ivk_info->ii_jump != LOOP_JMP_OKAY)
            break;
    }
}

// ----------------------------------------------------------------- passes

void process_tpl(templ_t *tpl)
{
    if (output_specs == nullptr) {
        do_stdout_tpl(tpl);
        return;
    }
    while (output_specs != nullptr) {
        out_spec_t *os = output_specs;
        last_scm_cmd = nullptr;
        try {
            run_suffix_pass(tpl, os);
        } catch (const tb_abandon_pass &) {
            out_close_all(true);
            reset_frames();
            last_scm_cmd = nullptr;
        } catch (const tb_fatal_error &) {
            out_close_all(true);
            processing_state = PROC_STATE_ABORTING;
            free_output_specs();
            throw;
        } catch (const tb_scheme_error &) {
            // A truncated output with a fresh time stamp would look up to
            // date to make: delete it as a fatal error does.
            out_close_all(true);
            free_output_specs();
            throw;
        }
        output_specs = next_out_spec(os);
    }
}

void do_stdout_tpl(templ_t *tpl)
{
    last_scm_cmd = nullptr;
    curr_sfx = "* NONE *";
    curr_def_ctx = root_def_ctx;
    out_root = {OSF_NO_UNLINK | OSF_STATIC_NAME | OSF_NO_CHMOD, nullptr, stdout, "stdout"};
    cur_fpstack = &out_root;
    out_buffer_stdout();
    if (tracing(TRACE_EVERYTHING))
        snv_fprintf(trace_fp, "Starting stdout template\n");
    try {
        if (*oops_pfx == '\0')
            gen_whole(tpl);
        else
            divert_cgi_output(tpl);
        out_close_all(false);
    } catch (const tb_abandon_pass &) {
        out_close_all(true);
        reset_frames();
        if (*oops_pfx != '\0') {
            snv_fprintf(stdout, "%soutput was abandoned\n", oops_pfx);
            oops_pfx = "";
        }
        fflush(stdout);
    } catch (const tb_fatal_error &) {
        out_close_all(true);
        processing_state = PROC_STATE_ABORTING;
        throw;
    } catch (const tb_scheme_error &) {
        out_close_all(true);
        throw;
    }
}
