// The make-dependency file. It is created under a temporary name when the
// options are processed and only moved to its final name at the end of a
// successful run, so a failed run never replaces the previous file; a
// failed run removes the temporary file again.
#include "output/tbDep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "run/opts.h"
#include "run/sigCleanup.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "snv.h"
#include "tb-char-map.h"
#include "tb-replace.h"

FILE *dep_fp = nullptr;

namespace {

using name_list_t = std::list<std::string>;

name_list_t src_flist;
name_list_t targ_flist;
std::string target_var_base;    // prefix of the two make variable names
std::string scratch_prefix;  // the run's temporary directory and its "/"
std::string final_name;      // where the finished file goes
std::string pending_tmp;     // the temporary file until it is moved
pid_t pending_owner = 0;     // the process that made it (not a forked child)
bool target_given = false;   // "T" or "Q" named the target
bool in_place = false;       // a device or pipe, written where it is

bool in_list(const name_list_t &lst, const char *fname)
{
    return std::find(lst.begin(), lst.end(), fname) != lst.end();
}

void trace_dep(const char *what, const char *fname)
{
    if (tracing(TRACE_SERVER_SHELL))
        snv_fprintf(trace_fp, "%s dep:  %s\n", what, fname);
}

void remove_name(name_list_t &lst, const char *fname, const char *what)
{
    auto it = std::find(lst.begin(), lst.end(), fname);
    if (it == lst.end())
        return;
    lst.erase(it);
    trace_dep(what, fname);
}

// "TEMBREL_" + the target after its first "/", with every character that is
// not an ASCII letter or digit made "_".
std::string make_targ_base(const char *target)
{
    const char *slash = strchr(target, '/');
    std::string base = std::string(tembrelOptions.pzPROGNAME) + "_" + (slash ? slash + 1 : target);
    for (char &c : base)
        if (!is_tb_char_map_char(static_cast<unsigned char>(c), tb_char_map_masks[TB_CLS_LETTER_DIGIT]))
            c = '_';
    return base;
}

void write_header()
{
    snv_fprintf(dep_fp,
                "# Makefile dependency file created by:\t\t-*- Mode: Makefile -*-\n"
                "# %s\n# with the following command line arguments:\n",
                tembrelOptions.pzProgPath);
    for (int ix = 1; ix < tembrelOptions.origArgCt; ix++)
        snv_fprintf(dep_fp, "%s#   %s", ix > 1 ? " \\\n" : "", tembrelOptions.origArgVect[ix]);
    fputc('\n', dep_fp);
}

// A file that exists and is no regular file (a device such as /dev/null, a
// pipe) is written where it is: moving a new file there would replace it.
bool is_special_file(const std::string &name) { return !tb_is_replaceable(name.c_str()); }

int open_in_place(const std::string &name)
{
    struct stat st;
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    in_place = true;
    return open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
}

int open_temporary(const std::string &name)
{
    char *tmp = cx_strdup((name + "-XXXXXX").c_str());
    // A signal waits until the file is recorded for its handler to remove.
    signals_held hold;
    int fd = mkostemp(tmp, O_CLOEXEC);
    if (fd < 0) {
        // The user named the final file; the random name would only puzzle.
        free(tmp);
        tb_fserr("fopen for write", name.c_str());
    }
    pending_tmp = tmp;
    pending_owner = getpid();
    dep_file = tmp;
    return fd;
}

// The names still worth listing, in recording order; the list is emptied.
// Files that are gone or unreadable and files in the run's own temporary
// directory are left out.
std::vector<std::string> kept_names(name_list_t &lst)
{
    std::vector<std::string> kept;
    for (const std::string &fname : lst) {
        bool scratch = !scratch_prefix.empty() && fname.compare(0, scratch_prefix.size(), scratch_prefix) == 0;
        if (!scratch && access(fname.c_str(), R_OK) == 0)
            kept.push_back(fname);
    }
    lst.clear();
    return kept;
}

void print_list(name_list_t &lst)
{
    for (const std::string &fname : kept_names(lst))
        snv_fprintf(dep_fp, " \\\n\t%s", fname.c_str());
}

void write_make_fragment()
{
    const char *base = target_var_base.c_str();
    snv_fprintf(dep_fp, "%s_TList =", base);
    print_list(targ_flist);
    snv_fprintf(dep_fp, "\n\n%s_SList =", base);
    print_list(src_flist);
    snv_fprintf(dep_fp, "\n%2$s : $(%1$s_SList)\n\n$(%1$s_TList) : %2$s\n\t@:\n", base, dep_target);

    if (dep_phonies) {
        const char *in_recipe = final_name == dep_target ? "" : final_name.c_str();
        snv_fprintf(dep_fp,
                    "\n.PHONY : clean-%1$s\n\nclean-%1$s :\n\trm -f %3$s $(%2$s_TList)\n"
                    "\t@-touch -t 199912312359 %1$s\n",
                    dep_target, base, in_recipe);
    }
}

// The outputs, or the target given with "T" or "Q" (as written: it may name
// several), or the default target when the run wrote nothing.
std::string compiler_rule_targets()
{
    if (target_given)
        return dep_target;
    std::string targets;
    for (const std::string &fname : kept_names(targ_flist))
        targets += (targets.empty() ? "" : " ") + dep_escape_name(fname);
    return targets.empty() ? dep_escape_name(dep_target) : targets;
}

// "OUTPUTS: SOURCES", and with "P" an empty rule for every source, so that
// a source that is deleted does not stop the build.
void write_compiler_rule()
{
    std::string targets = compiler_rule_targets();
    std::vector<std::string> sources = kept_names(src_flist);
    targ_flist.clear();
    snv_fprintf(dep_fp, "%s:", targets.c_str());
    for (const std::string &src : sources)
        snv_fprintf(dep_fp, " \\\n %s", dep_escape_name(src).c_str());
    fputc('\n', dep_fp);
    if (dep_phonies)
        for (const std::string &src : sources)
            snv_fprintf(dep_fp, "\n%s:\n", dep_escape_name(src).c_str());
}

// Access time now, modification time start_time.
void stamp(const char *fname)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1] = start_time;
    utimensat(AT_FDCWD, fname, times, 0);
}

void stamp_make_target()
{
    if (access(dep_target, R_OK) != 0) {
        int fd = open(dep_target, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }
    stamp(dep_target);
}

// Close the stream (a failure there is a write failure too), move the file
// to its final name and stamp it and the make target.
void tidy_dep_file()
{
    if (!in_place)
        fchmod(fileno(dep_fp), 0644);
    int closed = fclose(dep_fp);
    dep_fp = nullptr;
    if (closed != 0)
        tb_fserr("write", final_name.c_str());
    if (!in_place) {
        if (rename(pending_tmp.c_str(), final_name.c_str()) != 0)
            tb_fserr("rename", final_name.c_str());
        pending_tmp.clear();
        dep_file = final_name.c_str();
        stamp(final_name.c_str());
    }
    if (!dep_compiler_form && final_name != dep_target)
        stamp_make_target();
}

}  // namespace

void abandon_dep_file_from_signal()
{
    if (!pending_tmp.empty() && pending_owner == getpid())
        unlink(pending_tmp.c_str());
}

std::string dep_escape_name(const std::string &name)
{
    std::string out;
    size_t backslashes = 0;
    for (char c : name) {
        if (c == ' ' || c == '\t')
            out.append(backslashes + 1, '\\');
        else if (c == '#' || c == ':')
            out += '\\';
        else if (c == '$')
            out += '$';
        backslashes = c == '\\' ? backslashes + 1 : 0;
        out += c;
    }
    return out;
}

void start_dep_file()
{
    const char *base = opt_base_name();
    final_name = dep_file != nullptr ? std::string(dep_file) : std::string(base) + ".d";
    target_given = dep_target != nullptr;
    if (!target_given)
        dep_target = cx_strdup(dep_file != nullptr ? dep_file : base);

    int fd = is_special_file(final_name) ? open_in_place(final_name) : open_temporary(final_name);
    if (fd < 0)
        tb_fserr("fopen for write", final_name.c_str());
    if (in_place)
        dep_file = final_name.c_str();
    dep_fp = fdopen(fd, "w");
    if (dep_fp == nullptr) {
        close(fd);
        tb_fserr("fopen for write", dep_file);
    }

    if (!dep_compiler_form)
        write_header();
    target_var_base = make_targ_base(dep_target);
    for (const char *src : dep_extra_sources)
        add_source_file(src);
}

void add_source_file(const char *fname)
{
    if (in_list(targ_flist, fname) || in_list(src_flist, fname))
        return;
    src_flist.emplace_back(fname);
    trace_dep("add source", fname);
}

void rm_source_file(const char *fname) { remove_name(src_flist, fname, "remove source"); }

void add_target_file(const char *fname)
{
    rm_source_file(fname);
    if (in_list(targ_flist, fname))
        return;
    targ_flist.emplace_back(fname);
    trace_dep("add target", fname);
}

void rm_target_file(const char *fname) { remove_name(targ_flist, fname, "remove target"); }

void dep_set_scratch_dir(const std::string &dir) { scratch_prefix = dir + "/"; }

void wrap_up_depends()
{
    if (dep_compiler_form)
        write_compiler_rule();
    else
        write_make_fragment();
    if (fflush(dep_fp) != 0 || ferror(dep_fp))
        tb_fserr("write", final_name.c_str());
    tidy_dep_file();
}

void abandon_dep_file()
{
    if (pending_tmp.empty() || pending_owner != getpid())
        return;
    if (dep_fp != nullptr) {
        fclose(dep_fp);
        dep_fp = nullptr;
    }
    unlink(pending_tmp.c_str());
    pending_tmp.clear();
}
