// The output stack's files: opening, buffered writing, keeping (read-only
// rule, time stamp) or purging, reopening under a new name, and the list of
// open files a signal handler removes.
#include "output/outFiles.h"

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

#include "output/tbDep.h"
#include "run/opts.h"
#include "run/sigCleanup.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "snv.h"
#include "tb-replace.h"

out_stack_t out_root = {0, nullptr, nullptr, nullptr};
out_stack_t *cur_fpstack = &out_root;
out_spec_t *output_specs = nullptr;
int output_depth = 1;

namespace {

// Outputs are flushed only when something outside may look at them, so a
// large buffer turns many small macro texts into few writes. The buffers
// live until their stream is closed.
// The table is never destroyed: a stream still open when the process exits
// (a suspended output) is flushed after static destructors have run.
constexpr size_t OUTPUT_BUFFER_SIZE = 128 * 1024;
// Standard output, often the one output of a run, pays for its buffer in
// peak memory: a smaller one already makes writes rare.
constexpr size_t STDOUT_BUFFER_SIZE = 32 * 1024;
auto &output_buffers = *new std::unordered_map<FILE *, std::unique_ptr<char[]>>;

void buffer_output(FILE *fp, size_t size = OUTPUT_BUFFER_SIZE)
{
    auto buf = std::make_unique_for_overwrite<char[]>(size);
    if (setvbuf(fp, buf.get(), _IOFBF, size) == 0)
        output_buffers[fp] = std::move(buf);
}

// Puts the bytes straight into the stream's buffer when they fit, as putc
// does; false leaves them to fwrite (no room, or a stream that is line
// buffered or unbuffered, whose buffer end glibc keeps at the write point).
bool append_to_buffer(FILE *fp, const char *text, size_t len)
{
#ifdef __GLIBC__
    // glibc can leave the end of the write area behind the write pointer
    // (standard output, buffered anew after use): no room then.
    if (fp->_IO_write_ptr >= fp->_IO_write_end || size_t(fp->_IO_write_end - fp->_IO_write_ptr) < len)
        return false;
    std::memcpy(fp->_IO_write_ptr, text, len);
    fp->_IO_write_ptr += len;
    return true;
#else
    (void)fp, (void)text, (void)len;
    return false;
#endif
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

// Opening `name` for writing makes or truncates a regular file that a
// signal must remove (opening one never waits, unlike a device or pipe).
bool opens_a_tracked_file(const char *name, const char *mode, int flags)
{
    struct stat st;
    return mode[0] == 'w' && !(flags & (OSF_NO_UNLINK | OSF_USER_FILE)) &&
           (lstat(name, &st) != 0 || S_ISREG(st.st_mode));
}

// Only a regular file (or a link) is deleted first; a device or pipe is
// written as it is.
void unlink_old_output(const char *name)
{
    if (!tb_is_replaceable(name))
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
    times[1] = outfile_time;
    futimens(fd, times);
    if (!ts_before(start_time, outfile_time))
        start_time = ts_add_seconds(outfile_time, -1);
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

}  // namespace

// ------------------------------------------------------------- outputs

void flush_entry(const out_stack_t *stk)
{
    if (stk->stk_fp != nullptr && fflush(stk->stk_fp) != 0)
        write_failed(stk);
}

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
    // A signal must not find the file made but not yet tracked.
    signals_held hold(opens_a_tracked_file(name.c_str(), mode, flags));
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
    ++output_depth;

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
    signals_held hold(opens_a_tracked_file(new_name, "w", top->stk_flags & ~OSF_USER_FILE));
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
    if (append_to_buffer(stk->stk_fp, text, len))
        return;
    if (fwrite_unlocked(text, 1, len, stk->stk_fp) != len)
        write_failed(stk);
}

void out_puts(const char *text) { out_write(text, std::strlen(text)); }

void out_buffer_stdout()
{
    if (isatty(STDOUT_FILENO) || fflush(stdout) != 0)
        return;
    buffer_output(stdout, STDOUT_BUFFER_SIZE);
}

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
