// The output stack as templates drive it. Files are opened and closed by
// the engine (tpProcess); this file moves entries on and off the stack,
// keeps the parked ones, and reads outputs back.
#include "library/expOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/funcEval.h"
#include "engine/tpProcess.h"
#include "guile/expGuile.h"
#include "guile/scmProc.h"
#include "library/expPrint.h"
#include "output/tbDep.h"
#include "run/sigCleanup.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "snv.h"
#include "tb-replace.h"

char *temp_file_pattern = nullptr;
size_t temp_tpl_dir_len = 0;

namespace {

// ------------------------------------------------------ parked outputs

// An output taken off the stack by out-suspend; its file stays open.
struct suspended_output_t {
    std::string name;
    out_stack_t *entry;
};

// Never destroyed: parked streams outlive the pass and may be written
// until the process exits.
auto &suspended_outputs = *new std::vector<suspended_output_t>;

// The first slot parked under `name`, or null.
suspended_output_t *find_suspended(std::string_view name)
{
    auto hit = std::find_if(suspended_outputs.begin(), suspended_outputs.end(),
                            [name](const suspended_output_t &s) { return s.name == name; });
    return hit == suspended_outputs.end() ? nullptr : &*hit;
}

// The slot's place is taken by the last one: the list has no order.
void release_slot(suspended_output_t *slot)
{
    if (slot != &suspended_outputs.back())
        *slot = std::move(suspended_outputs.back());
    suspended_outputs.pop_back();
}

// Output goes to `entry` while this lives, then back to the top it found.
class output_redirect {
public:
    explicit output_redirect(out_stack_t *entry) : saved_(cur_fpstack) { cur_fpstack = entry; }
    ~output_redirect() { cur_fpstack = saved_; }
    output_redirect(const output_redirect &) = delete;
    output_redirect &operator=(const output_redirect &) = delete;

private:
    out_stack_t *saved_;
};

// ------------------------------------------------------ reading back

// The top entry; outputs exist only while a pass runs, not while the
// definitions are read.
out_stack_t *current_output()
{
    if (cur_fpstack->stk_fp == nullptr)
        tb_abend_at("no output file is open");
    return cur_fpstack;
}

// Newlines in the bytes [from, to) of the file open on fd; a read error
// ends the count early.
long count_newlines(int fd, off_t from, off_t to)
{
    char buf[65536];
    long count = 0;
    while (from < to) {
        ssize_t got = pread(fd, buf, std::min<off_t>(sizeof buf, to - from), from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        count += std::count(buf, buf + got, '\n');
        from += got;
    }
    return count;
}

// 1 plus the newlines of the whole file written to fp; nothing when the
// file cannot be read back (a pipe or a terminal).
std::optional<long> current_line(FILE *fp)
{
    flush_all_outputs();
    int fd = fileno(fp);
    struct stat st;
    if (lseek(fd, 0, SEEK_CUR) < 0 || fstat(fd, &st) != 0)
        return std::nullopt;
    return 1 + count_newlines(fd, 0, st.st_size);
}

// Everything the entry's file holds; only regular files can be read back.
std::string read_back(const out_stack_t *stk)
{
    flush_all_outputs();
    int fd = fileno(stk->stk_fp);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return {};
    std::string text(size_t(st.st_size), '\0');
    for (size_t done = 0; done < text.size();) {
        ssize_t got = pread(fd, text.data() + done, text.size() - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            tb_fserr("re-read output", stk->stk_fname);
        }
        done += size_t(got);
    }
    return text;
}

// ---------------------------------------------------- Scheme texts

// `text` as a Scheme string literal.
std::string scheme_literal(std::string_view text)
{
    std::string lit = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            lit += '\\';
        lit += c;
    }
    return lit + '"';
}

void eval_here(const std::string &text)
{
    tb_source_position_t pos = tb_current_position();
    tb_scm_c_eval_string_from_file_line(text.c_str(), pos.file, pos.line);
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The prefix upper-cased, then each run of letters and digits of the
// output name upper-cased after one "_", then "_GUARD".
std::string header_guard(std::string_view prefix, std::string_view fname)
{
    std::string guard;
    for (char c : prefix)
        guard += ascii_upper(c);
    for (size_t i = 0; i < fname.size();) {
        guard += '_';
        while (i < fname.size() && !is_ascii_alnum(fname[i]))
            ++i;
        while (i < fname.size() && is_ascii_alnum(fname[i]))
            guard += ascii_upper(fname[i++]);
    }
    return guard + "_GUARD";
}

// ---------------------------------------------------------- helpers

void push_temp_output()
{
    if (temp_file_pattern == nullptr)
        tb_scm_make_tmp_dir();
    std::string path = temp_file_pattern;
    int fd = mkstemp(path.data());
    if (fd < 0)
        tb_abend_at(aprf_str("failed to create temp file from %s", temp_file_pattern));
    // The name is taken; the engine makes the file afresh under it.
    close(fd);
    open_output_file(path.data(), path.size(), "wb+", OSF_TEMP_FILE);
}

// Standard output, the discard file and devices are never renamed nor
// reopened: only regular files this run writes.
bool is_movable(const out_stack_t *stk)
{
    struct stat st;
    return !(stk->stk_flags & OSF_NO_UNLINK) && stk->stk_fp != nullptr &&
           fstat(fileno(stk->stk_fp), &st) == 0 && S_ISREG(st.st_mode);
}

// Renaming over a device or FIFO would destroy it: the text written so far
// goes into it as it is, the output goes on there, and the old file goes.
void move_into_place(out_stack_t *top, const char *new_name)
{
    std::string text = read_back(top);
    std::string old_name = top->stk_fname;
    out_reopen(new_name);
    unlink(old_name.c_str());
    out_write(text.data(), text.size());
}

out_stack_t *numbered_port(SCM port)
{
    if (!scm_is_unsigned_integer(port, 0, UINT32_MAX))
        return nullptr;
    out_stack_t *entry = cur_fpstack;
    for (unsigned long n = scm_to_ulong(port); entry != nullptr && n > 0; --n)
        entry = entry->stk_prev;
    return entry;
}

out_stack_t *fprintf_port(SCM port)
{
    out_stack_t *entry = nullptr;
    if (scm_is_string(port)) {
        suspended_output_t *slot = find_suspended(tb_string_arg(port, "resume name"));
        entry = slot != nullptr ? slot->entry : nullptr;
    } else if (scm_is_number(port)) {
        entry = numbered_port(port);
    }
    if (entry == nullptr)
        tb_abend_at("tb-fprintf: 'port' is invalid");
    return entry;
}

}  // namespace

// ------------------------------------------------------------ C interface

SCM do_output_file_line(int line_delta, const char *fmt)
{
    const out_stack_t *top = current_output();
    const char *name = "* temp file *";
    long line = 0;
    if (!(top->stk_flags & OSF_TEMP_FILE)) {
        name = top->stk_fname;
        if (std::optional<long> lines = current_line(top->stk_fp))
            line = line_delta + *lines;
    }
    const snv_arg_t args[] = {snv_string(name), snv_int(line)};
    std::string text, error;
    if (!snv_strprintfv(text, fmt, args, 2, &error))
        tb_format_failed("output-file-next-line", fmt, error);
    return tb_scm_from_text(text);
}

// ------------------------------------------------------ pushing and popping

SCM tb_scm_out_push_new(SCM new_file)
{
    current_output();
    if (!scm_is_string(new_file)) {
        push_temp_output();
        return SCM_UNDEFINED;
    }
    std::string name = tb_scm_to_text(new_file);
    open_output_file(name.data(), name.size(), "wb+", 0);
    return SCM_UNDEFINED;
}

SCM tb_scm_out_push_add(SCM new_file)
{
    if (!scm_is_string(new_file))
        tb_abend_at("No output file specified to add to");
    current_output();
    std::string name = tb_scm_to_text(new_file);
    // What the user had before stays when the pass is abandoned.
    struct stat st;
    int flags = lstat(name.c_str(), &st) == 0 ? OSF_USER_FILE : 0;
    open_output_file(name.data(), name.size(), "ab+", flags);
    return SCM_UNDEFINED;
}

SCM tb_scm_out_pop(SCM ret_contents)
{
    out_stack_t *top = current_output();
    if (top->stk_prev == nullptr)
        tb_abend_at("ERROR:  Cannot pop output with no output pushed\n");
    if (tracing(TRACE_EXPRESSIONS))
        snv_fprintf(trace_fp, "%s %s%s\n", "<unknown>", top->stk_fname,
                    tb_arg_given(ret_contents) ? " #t" : "");
    bool want_text = scm_is_eq(ret_contents, SCM_BOOL_T);
    std::string text;
    if (want_text)
        text = read_back(top);
    --output_depth;
    out_close(0);
    return want_text ? tb_scm_from_text(text) : SCM_UNDEFINED;
}

// --------------------------------------------------------- parking

SCM tb_scm_out_suspend(SCM susp_nm)
{
    out_stack_t *top = current_output();
    if (top->stk_prev == nullptr)
        tb_abend_at("ERROR:  Cannot pop output with no output pushed");
    std::string name = tb_arg_string(susp_nm, 1);
    if (tracing(TRACE_EXPRESSIONS))
        snv_fprintf(trace_fp, "%s %s as '%s'\n", "<unknown>", top->stk_fname, name.c_str());
    suspended_outputs.push_back({std::move(name), top});
    cur_fpstack = top->stk_prev;
    --output_depth;
    return SCM_UNDEFINED;
}

SCM tb_scm_out_resume(SCM susp_nm)
{
    std::string name = tb_string_arg(susp_nm, "resume name");
    suspended_output_t *slot = find_suspended(name);
    if (slot == nullptr)
        tb_abend_at(aprf_str("ERROR: no output file was suspended as '%s'\n", name.c_str()));
    out_stack_t *entry = slot->entry;
    entry->stk_prev = cur_fpstack;
    cur_fpstack = entry;
    release_slot(slot);
    ++output_depth;
    if (tracing(TRACE_EXPRESSIONS))
        snv_fprintf(trace_fp, "%s %s from '%s'\n", "<unknown>", entry->stk_fname, name.c_str());
    return SCM_UNDEFINED;
}

SCM tb_scm_out_emit_suspended(SCM susp_nm)
{
    tb_scm_out_resume(susp_nm);
    return tb_scm_out_pop(SCM_BOOL_T);
}

SCM tb_scm_tb_fprintf(SCM port, SCM fmt, SCM alist)
{
    std::string text =
        tb_format_values("tb-fprintf", tb_string_arg(fmt, "format").c_str(), scm_ilength(alist), alist);
    output_redirect into(fprintf_port(port));
    out_write(text.data(), text.size());
    return SCM_UNDEFINED;
}

// ---------------------------------------------------- renaming and deleting

SCM tb_scm_out_switch(SCM new_file)
{
    if (!scm_is_string(new_file))
        return SCM_UNDEFINED;
    std::string new_name = tb_scm_to_text(new_file);
    out_stack_t *top = current_output();
    if (new_name == top->stk_fname || !is_movable(top))
        return SCM_UNDEFINED;
    std::string old_name = top->stk_fname;
    // A device or FIFO under the new name is written as it is.
    if (tb_is_replaceable(new_name.c_str()))
        unlink(new_name.c_str());
    out_reopen(new_name.c_str());
    if (tracing(TRACE_SERVER_SHELL))
        snv_fprintf(trace_fp, "%s from %s to '%s'\n", "<unknown>", old_name.c_str(), new_name.c_str());
    // The new file is written by this run as much as the old one.
    if (dep_fp != nullptr && !(top->stk_flags & OSF_TEMP_FILE))
        add_target_file(new_name.c_str());
    return SCM_UNDEFINED;
}

SCM tb_scm_out_move(SCM new_file)
{
    std::string new_name = tb_arg_string(new_file, 1);
    out_stack_t *top = current_output();
    if (tracing(TRACE_SERVER_SHELL))
        snv_fprintf(trace_fp, "%s %s to %s\n", "<unknown>", top->stk_fname, new_name.c_str());
    if (new_name == top->stk_fname || !is_movable(top))
        return SCM_UNDEFINED;
    flush_all_outputs();
    std::string old_name = top->stk_fname;
    if (tb_is_replaceable(new_name.c_str())) {
        // Under a name that is not its own, the entry would later stamp or
        // delete some other file: a failed rename ends the run.
        if (rename(old_name.c_str(), new_name.c_str()) != 0)
            tb_fserr("rename", aprf_str("%s to %s", old_name.c_str(), new_name.c_str()).c_str());
        out_set_fname(new_name.c_str());
    } else {
        move_into_place(top, new_name.c_str());
    }
    if (dep_fp != nullptr) {
        rm_target_file(old_name.c_str());
        add_target_file(new_name.c_str());
    }
    return SCM_UNDEFINED;
}

SCM tb_scm_out_delete()
{
    const out_stack_t *top = current_output();
    if (tracing(TRACE_SERVER_SHELL))
        snv_fprintf(trace_fp, "NOTE:  skipping file '%s'\n", top->stk_fname);
    if (dep_fp != nullptr)
        rm_target_file(top->stk_fname);
    output_depth = 1;
    throw tb_abandon_pass{};
}

// ------------------------------------------------------------- queries

SCM tb_scm_out_name() { return tb_scm_from_text(current_output()->stk_fname); }

SCM tb_scm_out_depth() { return scm_from_int(output_depth); }

SCM tb_scm_out_line()
{
    FILE *fp = current_output()->stk_fp;
    long pos = std::ftell(fp);
    if (pos <= 0)
        return scm_from_int(1);
    flush_all_outputs();
    return scm_from_long(1 + count_newlines(fileno(fp), 0, pos));
}

SCM tb_scm_output_file_next_line(SCM num_or_str, SCM str)
{
    int line_delta = 1;
    SCM fmt = num_or_str;
    if (scm_is_number(num_or_str)) {
        if (!scm_is_signed_integer(num_or_str, INT32_MIN, INT32_MAX))
            tb_arg_wrong_type(num_or_str, 1, "32-bit integer");
        line_delta = scm_to_int32(num_or_str);
        fmt = str;
    }
    std::string format = scm_is_string(fmt) ? tb_scm_to_text(fmt) : "# %2$d \"%1$s\"";
    return do_output_file_line(line_delta, format.c_str());
}

SCM tb_scm_make_header_guard(SCM name)
{
    std::string prefix = scm_is_string(name) ? tb_scm_to_text(name) : "";
    if (prefix.empty())
        prefix = "HEADER";
    const char *fname = current_output()->stk_fname;
    std::string guard = header_guard(prefix, fname);
    eval_here("(define header-file " + scheme_literal(fname) + ") (define header-guard " +
              scheme_literal(guard) + ")");
    return tb_scm_from_text(aprf_str("#ifndef %1$s\n#define %1$s 1", guard.c_str()));
}

namespace {

// The directory the shell's own text already made (its mk_tmp_dir), if any.
std::string shell_tmp_dir()
{
    std::unique_ptr<char, decltype(&std::free)> made(
        shell_cmd("test -d \"${tmp_dir}\" && printf '%s\\n' \"${tmp_dir}\""), &std::free);
    return made != nullptr ? std::string(made.get()) : std::string{};
}

// A new directory, made here and recorded for a caught signal with no
// moment between the two, then handed to the shell as ${tmp_dir} (its exit
// trap removes it as well).
std::string new_tmp_dir()
{
    std::string dir = make_signal_safe_temp_dir("/.tb-XXXXXX");
    if (dir.empty()) {
        const char *base = std::getenv("TMPDIR");
        tb_fserr("make a temporary directory in", base != nullptr && *base != '\0' ? base : "/tmp");
    }
    std::free(shell_cmd(("tmp_dir=" + shell_quote(dir)).c_str()));
    return dir;
}

}  // namespace

SCM tb_scm_make_tmp_dir()
{
    if (temp_file_pattern != nullptr)
        return SCM_UNDEFINED;
    std::string dir = shell_tmp_dir();
    if (dir.empty())
        dir = new_tmp_dir();
    else
        signal_cleanup_add(dir.c_str(), true);

    std::string cleanup = "test \"${VERBOSE:-false}\" = true || rm -rf " + shell_quote(dir);
    eval_here("(set! tmp-dir " + scheme_literal(dir) + ")\n(add-cleanup " + scheme_literal(cleanup) + ")");
    temp_tpl_dir_len = dir.size() + 1;
    dep_set_scratch_dir(dir);
    temp_file_pattern = cx_strdup((dir + "/tb-XXXXXX").c_str());
    return SCM_UNDEFINED;
}
