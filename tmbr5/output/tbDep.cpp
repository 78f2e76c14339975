// The make-dependency file. It is created under a temporary name when the
// options are processed and only moved to its final name at the end of a
// successful run, so a failed run never replaces the previous file.
#include "output/tbDep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "run/opts.h"
#include "run/tembrel.h"
#include "snv.h"
#include "tb-char-map.h"

FILE *dep_fp = nullptr;

namespace {

using name_list_t = std::list<std::string>;

name_list_t src_flist;
name_list_t targ_flist;
std::string target_var_base;  // prefix of the two make variable names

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

// Files that are gone, unreadable or scratch files under TMPDIR are left out.
void print_list(name_list_t &lst, const std::string &tmpdir)
{
    for (const std::string &fname : lst) {
        bool scratch = fname.size() > tmpdir.size() && fname.compare(0, tmpdir.size(), tmpdir) == 0 &&
                       fname[tmpdir.size()] == '/';
        if (!scratch && access(fname.c_str(), R_OK) == 0)
            snv_fprintf(dep_fp, " \\\n\t%s", fname.c_str());
    }
    lst.clear();
}

void stamp(const char *fname)
{
    struct utimbuf times = {time(nullptr), start_time};
    utime(fname, &times);
}

void tidy_dep_file()
{
    std::string tmp_name = dep_file;
    std::string final_name = tmp_name.substr(0, tmp_name.rfind('-'));
    unlink(final_name.c_str());
    rename(tmp_name.c_str(), final_name.c_str());
    fchmod(fileno(dep_fp), 0644);
    if (fclose(dep_fp) != 0) {
        dep_fp = nullptr;
        tb_fserr("close", final_name.c_str());
    }
    dep_fp = nullptr;
    stamp(final_name.c_str());

    if (final_name != dep_target) {
        if (access(dep_target, R_OK) != 0) {
            int fd = open(dep_target, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                close(fd);
        }
        stamp(dep_target);
    }
}

}  // namespace

void start_dep_file()
{
    std::string tmp_name;
    size_t name_len;
    if (dep_file == nullptr) {
        tmp_name = std::string(opt_base_name()) + ".d-XXXXXX";
        name_len = strlen(opt_base_name());
    } else {
        tmp_name = std::string(dep_file) + "-XXXXXX";
        name_len = strlen(dep_file);
    }
    if (dep_target == nullptr)
        dep_target = cx_strdup(tmp_name.substr(0, name_len).c_str());

    char *tmp = cx_strdup(tmp_name.c_str());
    int fd = mkostemp(tmp, O_CLOEXEC);
    if (fd < 0)
        tb_fserr("fopen for write", tmp);
    dep_file = tmp;
    dep_fp = fdopen(fd, "w");
    if (dep_fp == nullptr)
        tb_fserr("fopen for write", dep_file);

    write_header();
    target_var_base = make_targ_base(dep_target);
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

void wrap_up_depends()
{
    // An empty TMPDIR is no directory: taken as it is, it would make every
    // absolute name a scratch file. The shell server takes it as /tmp too.
    const char *tmpdir = getenv("TMPDIR");
    std::string tmpdir_text = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    const char *base = target_var_base.c_str();

    snv_fprintf(dep_fp, "%s_TList =", base);
    print_list(targ_flist, tmpdir_text);
    snv_fprintf(dep_fp, "\n\n%s_SList =", base);
    print_list(src_flist, tmpdir_text);
    snv_fprintf(dep_fp, "\n%2$s : $(%1$s_SList)\n\n$(%1$s_TList) : %2$s\n\t@:\n", base, dep_target);

    if (dep_phonies) {
        std::string final_name = dep_file;
        size_t len = final_name.size();
        if (len > 7 && final_name[len - 7] == '-')
            final_name.resize(len - 7);
        const char *in_recipe = final_name == dep_target ? "" : final_name.c_str();
        snv_fprintf(dep_fp,
                    "\n.PHONY : clean-%1$s\n\nclean-%1$s :\n\trm -f %3$s $(%2$s_TList)\n"
                    "\t@-touch -t 199912312359 %1$s\n",
                    dep_target, base, in_recipe);
    }
    if (fflush(dep_fp) != 0 || ferror(dep_fp))
        tb_fserr("write", dep_file);
    tidy_dep_file();
}
