// The generation engine: the macro walk, one pass per output suffix, and
// the output files of the output stack.
#include "engine/tpProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "carvex.h"
#include "defs/defLoad.h"
#include "engine/funcFor.h"
#include "output/tbDep.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "snv.h"

out_stack_t out_root = {0, nullptr, nullptr, nullptr};
out_stack_t *cur_fpstack = &out_root;
out_spec_t *output_specs = nullptr;
int outputDepth = 1;

templ_t *current_tpl = nullptr;
macro_t *cur_macro = nullptr;
const char *curr_sfx = "* NONE *";

ivk_info_t root_ivk_info = {nullptr, 0, LOOP_JMP_OKAY, 0, 0, nullptr};
ivk_info_t *curr_ivk_info = &root_ivk_info;

namespace {

// Outputs are flushed only when something outside may look at them, so a
// large buffer turns many small macro texts into few writes. The buffers
// live until their stream is closed.
// The table is never destroyed: a stream still open when the process exits
// (a suspended output) is flushed after static destructors have run.
constexpr size_t OUTPUT_BUFFER_SIZE = 128 * 1024;
auto &output_buffers = *new std::unordered_map<FILE *, std::unique_ptr<char[]>>;

void buffer_output(FILE *fp)
{
    auto buf = std::make_unique_for_overwrite<char[]>(OUTPUT_BUFFER_SIZE);
    if (setvbuf(fp, buf.get(), _IOFBF, OUTPUT_BUFFER_SIZE) == 0)
        output_buffers[fp] = std::move(buf);
}

// Taken before fclose, freed after it.
std::unique_ptr<char[]> take_buffer(FILE *fp)
{
    std::unique_ptr<char[]> buf;
    if (auto it = output_buffers.find(fp); it != output_buffers.end()) {
        buf = std::move(it->second);
        output_buffers.erase(it);
    }
    return buf;
}

// ------------------------------------------ user files being appended to
//
// Their sizes when they were opened: an abandoned pass cuts its own text
// off again and leaves what the user had.

auto &appended_from = *new std::unordered_map<FILE *, off_t>;

void remember_user_size(FILE *fp)
{
    struct stat st;
    if (fstat(fileno(fp), &st) == 0)
        appended_from[fp] = st.st_size;
}

void restore_user_file(FILE *fp)
{
    auto it = appended_from.find(fp);
    if (it == appended_from.end())
        return;
    off_t size = it->second;
    appended_from.erase(it);
    // Flushed first, so that nothing of the pass is written after the cut.
    // A failed cut leaves the pass's text behind the user's, never less.
    if (fflush(fp) == 0)
        static_cast<void>(!ftruncate(fileno(fp), size));
}

// ------------------------------------------- outputs a signal may unlink
//
// Paths of the regular files open as outputs, kept as private copies that a
// signal handler can read at any moment: a slot is written before the count
// covers it, and the array is replaced, never changed in place, when it
// grows.

struct tracked_output_t {
    FILE *fp;
    std::atomic<char *> path;
};

std::atomic<tracked_output_t *> tracked{nullptr};
std::atomic<size_t> tracked_ct{0};
size_t tracked_alloc = 0;

void grow_tracked()
{
    size_t alloc = tracked_alloc * 2 + 8;
    auto *grown = new tracked_output_t[alloc];
    tracked_output_t *old = tracked.load();
    size_t ct = tracked_ct.load();
    for (size_t i = 0; i < ct; ++i) {
        grown[i].fp = old[i].fp;
        grown[i].path.store(old[i].path.load());
    }
    tracked.store(grown);
    tracked_alloc = alloc;
    delete[] old;
}

void track_output(FILE *fp, const char *path)
{
    size_t ct = tracked_ct.load();
    if (ct == tracked_alloc)
        grow_tracked();
    tracked_output_t *slots = tracked.load();
    slots[ct].fp = fp;
    slots[ct].path.store(cx_strdup(path));
    tracked_ct.store(ct + 1);
}

void untrack_output(FILE *fp)
{
    tracked_output_t *slots = tracked.load();
    size_t ct = tracked_ct.load();
    for (size_t i = 0; i < ct; ++i) {
        if (slots[i].fp != fp)
            continue;
        char *path = slots[i].path.load();
        slots[i].fp = slots[ct - 1].fp;
        slots[i].path.store(slots[ct - 1].path.load());
        tracked_ct.store(ct - 1);
        free(path);
        return;
    }
}

void retrack_output(FILE *fp, const char *path)
{
    tracked_output_t *slots = tracked.load();
    size_t ct = tracked_ct.load();
    for (size_t i = 0; i < ct; ++i) {
        if (slots[i].fp != fp)
            continue;
        char *old = slots[i].path.exchange(cx_strdup(path));
        free(old);
        return;
    }
}

// --------------------------------------------------------------- files

bool is_regular(FILE *fp)
{
    struct stat st;
    return fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode);
}

// A signal removes the partly written files of this run, never a user's
// file that is being appended to.
bool is_tracked_kind(int flags, FILE *fp)
{
    return !(flags & (OSF_NO_UNLINK | OSF_USER_FILE)) && is_regular(fp);
}

[[noreturn]] void write_failed(const out_stack_t *stk)
{
    tb_fserr("write", stk->stk_fname);
}

void flush_entry(const out_stack_t *stk)
{
    if (stk->stk_fp != nullptr && fflush(stk->stk_fp) != 0)
        write_failed(stk);
}

// Only a regular file (or a link) is deleted first; a device or pipe is
// written as it is.
void unlink_old_output(const char *name)
{
    struct stat st;
    if (lstat(name, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return;
    if (unlink(name) != 0 && errno != ENOENT)
        tb_fserr("unlink", name);
}

void make_owner_writable(const char *name)
{
    struct stat st;
    if (access(name, W_OK) != 0 && errno != ENOENT && stat(name, &st) == 0 &&
        S_ISREG(st.st_mode))
        chmod(name, (st.st_mode & 07777) | 0200);
}

void readonly_fd(int fd)
{
    struct stat st;
    if (opt_writable() || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    fchmod(fd, (st.st_mode & 0555) | 0400);
}

// Access time now, modification time outfile_time; the dependency file is
// stamped older than every output.
void stamp_output(int fd)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = outfile_time;
    times[1].tv_nsec = 0;
    futimens(fd, times);
    if (start_time >= outfile_time)
        start_time = outfile_time - 1;
}

void trace_close(const out_stack_t *stk)
{
    if (tracing(TRACE_SERVER_SHELL))
        snv_fprintf(trace_fp, "%s '%s'\n", "<unknown>", stk->stk_fname);
}

// Standard output is flushed, never closed: later reports still go there.
void close_kept(out_stack_t *stk)
{
    flush_entry(stk);
    FILE *fp = stk->stk_fp;
    trace_close(stk);
    if (fp == stdout) {
        stk->stk_fp = nullptr;
        return;
    }
    bool regular = is_regular(fp);
    if (regular && !(stk->stk_flags & OSF_NO_CHMOD))
        readonly_fd(fileno(fp));
    bool deletable = regular && !(stk->stk_flags & OSF_NO_UNLINK);
    if (deletable)
        stamp_output(fileno(fp));
    stk->stk_fp = nullptr;
    untrack_output(fp);  // complete now that it is flushed
    appended_from.erase(fp);
    std::unique_ptr<char[]> buf = take_buffer(fp);
    if (fclose(fp) != 0) {
        int err = errno;
        if (deletable && !(stk->stk_flags & OSF_USER_FILE))
            unlink(stk->stk_fname);
        errno = err;
        tb_fserr("close", stk->stk_fname);
    }
}

void close_purged(out_stack_t *stk)
{
    FILE *fp = stk->stk_fp;
    trace_close(stk);
    stk->stk_fp = nullptr;
    if (fp == stdout) {
        fflush(stdout);
        return;
    }
    if (stk->stk_flags & OSF_USER_FILE)
        restore_user_file(fp);
    else if (is_regular(fp) && !(stk->stk_flags & OSF_NO_UNLINK))
        unlink(stk->stk_fname);
    untrack_output(fp);
    std::unique_ptr<char[]> buf = take_buffer(fp);
    fclose(fp);
}

void release_entry(out_stack_t *stk)
{
    if (!(stk->stk_flags & OSF_STATIC_NAME))
        free(const_cast<char *>(stk->stk_fname));
    stk->stk_fname = nullptr;
    stk->stk_flags |= OSF_STATIC_NAME;
    if (stk->stk_flags & OSF_ALLOCATED) {
        cur_fpstack = stk->stk_prev;
        free(stk);
    }
}

// Close the top entry; true while entries remain below it.
bool close_top(bool purge)
{
    bool more = cur_fpstack->stk_prev != nullptr;
    out_close(purge);
    return more;
}

// ------------------------------------------------------------ naming

bool is_discarded(const char *sfx)
{
    if (std::strcmp(sfx, "null") == 0)
        return true;
    for (const char *skip : opt_skip_suffixes())
        if (std::strcmp(sfx, skip) == 0)
            return true;
    return false;
}

// The base name without directory and without anything from its first ".".
std::string output_base()
{
    std::string base = opt_base_name();
    size_t slash = base.rfind('/');
    if (slash != std::string::npos)
        base.erase(0, slash + 1);
    size_t dot = base.find('.');
    if (dot != std::string::npos)
        base.erase(dot);
    if (base.size() >= 1024)
        tb_abend_at("--base-name name is too long");
    return base;
}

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

void run_suffix_pass(templ_t *tpl, out_spec_t *os)
{
    if (tracing(TRACE_EVERYTHING)) {
        snv_fprintf(trace_fp, "Starting %s template\n", os->os_sfx);
        fflush(trace_fp);
    }
    open_output(os);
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
    while (mac != nullptr && mac < emac) {
        int code = (mac->md_code >= 0 && mac->md_code < FUNC_CT) ? mac->md_code : FTYP_BOGUS;
        scribble_free();
        if (tracing(TRACE_EVERYTHING))
            trace_macro(tpl, mac);
        cur_macro = mac;
        mac = load_procs[code](tpl, mac);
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

// ------------------------------------------------------------- outputs

void open_output(out_spec_t *spec)
{
    if (is_discarded(spec->os_sfx)) {
        open_output_file("/dev/null", 9, "wb+", OSF_NO_UNLINK | OSF_NO_CHMOD | OSF_TEMP_FILE);
        return;
    }
    std::string base = output_base();
    std::unique_ptr<char, decltype(&std::free)> fname(aprf(spec->os_file_fmt, base.c_str(), spec->os_sfx),
                                                      &std::free);
    open_output_file(fname.get(), std::strlen(fname.get()), "wb+", 0);
}

out_spec_t *next_out_spec(out_spec_t *os)
{
    out_spec_t *next = os->os_next;
    if (os->os_dealloc_fmt)
        free(const_cast<char *>(os->os_file_fmt));
    free(os);
    return next;
}

void open_output_file(const char *fname, size_t nmsz, const char *mode, int flags)
{
    std::string name(fname, nmsz);
    if (mode[0] == 'w' && !(flags & OSF_NO_UNLINK))
        unlink_old_output(name.c_str());
    make_owner_writable(name.c_str());
    FILE *fp = fopen(name.c_str(), mode);
    if (fp == nullptr)
        tb_fserr("open for output", name.c_str());
    buffer_output(fp);
    if (flags & OSF_USER_FILE)
        remember_user_size(fp);

    auto *stk = static_cast<out_stack_t *>(cx_malloc(sizeof(out_stack_t)));
    *stk = {flags | OSF_ALLOCATED, cur_fpstack, fp, cx_strdup(name.c_str())};
    if (is_tracked_kind(flags, fp))
        track_output(fp, name.c_str());
    cur_fpstack = stk;
    ++outputDepth;

    if (tracing(TRACE_SERVER_SHELL))
        snv_fprintf(trace_fp, "%s '%s' mode %s\n", "<unknown>", name.c_str(), mode);
    if (dep_fp != nullptr && !(flags & OSF_TEMP_FILE))
        add_target_file(name.c_str());
}

void make_readonly()
{
    const out_stack_t *top = cur_fpstack;
    if (top->stk_fp != nullptr && top->stk_fp != stdout && !(top->stk_flags & OSF_NO_CHMOD))
        readonly_fd(fileno(top->stk_fp));
}

void out_close(int purge)
{
    out_stack_t *stk = cur_fpstack;
    if (stk->stk_fp != nullptr) {
        if (purge)
            close_purged(stk);
        else
            close_kept(stk);
    }
    release_entry(stk);
}

void out_close_all(bool purge)
{
    try {
        while (close_top(purge)) {
        }
    } catch (const tb_fatal_error &) {
        while (close_top(true)) {
        }
        throw;
    }
}

void out_set_fname(const char *new_name)
{
    out_stack_t *top = cur_fpstack;
    char *copy = cx_strdup(new_name);
    if (top->stk_fp != nullptr)
        retrack_output(top->stk_fp, copy);
    if (!(top->stk_flags & OSF_STATIC_NAME))
        free(const_cast<char *>(top->stk_fname));
    top->stk_fname = copy;
    top->stk_flags &= ~OSF_STATIC_NAME;
}

void out_reopen(const char *new_name)
{
    out_stack_t *top = cur_fpstack;
    FILE *fp = top->stk_fp;
    flush_entry(top);
    make_readonly();
    if (is_regular(fp) && !(top->stk_flags & OSF_NO_UNLINK))
        stamp_output(fileno(fp));
    untrack_output(fp);
    appended_from.erase(fp);
    std::unique_ptr<char[]> old_buf = take_buffer(fp);  // in use until freopen
    if (std::freopen(new_name, "wb+", fp) != fp) {
        // freopen has closed the stream: the purge of the failed pass can
        // no longer reach the old file, so it goes here.
        int err = errno;
        top->stk_fp = nullptr;
        if (!(top->stk_flags & OSF_USER_FILE))
            unlink(top->stk_fname);
        errno = err;
        tb_fserr("freopen", new_name);
    }
    buffer_output(fp);
    top->stk_flags &= ~OSF_USER_FILE;
    out_set_fname(new_name);
    if (is_tracked_kind(top->stk_flags, fp))
        track_output(fp, new_name);
}

void out_write(const char *text, size_t len)
{
    out_stack_t *stk = cur_fpstack;
    if (stk->stk_fp == nullptr)
        tb_abend_at("no output file is open");
    if (fwrite_unlocked(text, 1, len, stk->stk_fp) != len)
        write_failed(stk);
}

void out_puts(const char *text) { out_write(text, std::strlen(text)); }

void flush_all_outputs()
{
    for (const out_stack_t *stk = cur_fpstack; stk != nullptr; stk = stk->stk_prev)
        flush_entry(stk);
    fflush(nullptr);
}

void unlink_open_outputs_from_signal()
{
    tracked_output_t *slots = tracked.load();
    size_t ct = tracked_ct.load();
    for (size_t i = 0; i < ct; ++i)
        unlink(slots[i].path.load());
}
