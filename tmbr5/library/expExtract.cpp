// Extraction of marked regions from earlier outputs, and find-file.
#include "library/expExtract.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "guile/scmProc.h"
#include "library/expPrint.h"
#include "library/expString.h"
#include "output/sourceFile.h"
#include "run/findFile.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "snv.h"

namespace {

struct free_deleter {
    void operator()(char *p) const { std::free(p); }
};
using heap_text = std::unique_ptr<char, free_deleter>;

// ------------------------------------------------------- the extract cache

// The file read last for extract, by the name it was asked for.
std::string last_fname;
// Null means nothing is cached, whatever last_fname says.
heap_text file_text;
size_t file_len = 0;

// Files shorter than this cannot hold a marked region worth keeping.
constexpr off_t min_extract_size = 10;

// A file a template extracts from is meant to be edited: unless the user
// chose either way, outputs stay writable.
void keep_outputs_writable()
{
    if (cx_state(&tembrelOptions, OPT_IDX_WRITABLE).ov_origin == CX_SET_NONE)
        opt_set_writable(true);
}

// The view points into file_text, so it lasts only until another file is loaded. A missing,
// non-regular or very short file gives nothing and leaves the cached one in place.
std::optional<std::string_view> load_extract_file(const std::string &new_fil)
{
    // A hit is decided by name alone, without another stat, so repeated extracts from one file
    // read it once.
    if (file_text != nullptr && new_fil == last_fname)
        return std::string_view(file_text.get(), file_len);
    struct stat st;
    if (stat(new_fil.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < min_extract_size)
        return std::nullopt;
    // The old text goes before the name changes. If the load then fails, file_text stays null and
    // a later request tries again instead of returning the old text under the new name.
    file_text.reset();
    last_fname = new_fil;
    keep_outputs_writable();
    file_text.reset(load_file(new_fil.c_str(), &file_len));
    if (file_text == nullptr)
        return std::nullopt;
    return std::string_view(file_text.get(), file_len);
}

// `marker` with `what` and the caveat, as the template's printf format.
std::string format_mark(const std::string &marker, const char *what, const std::string &caveat)
{
    // The marker's first %s receives `what` and its second the caveat. START and the padded "END
    // " are both five characters, so the two marks line up.
    const snv_arg_t args[] = {snv_string(what), snv_string(caveat.c_str())};
    std::string mark, error;
    if (!snv_strprintfv(mark, marker.c_str(), args, 2, &error))
        tb_format_failed("extract", marker.c_str(), error);
    return mark;
}

}  // namespace

std::optional<std::string_view> find_marked_region(std::string_view text, std::string_view start_mark,
                                                   std::string_view end_mark)
{
    size_t start = text.find(start_mark);
    if (start == std::string_view::npos)
        return std::nullopt;
    // The search begins past the start mark, so an end mark inside it is not taken. In
    // "ab<S>x<E>c" with marks <S> and <E>, start is 2, the search runs from 5 and finds 6, and the
    // result is the 7 characters "<S>x<E>".
    size_t end = text.find(end_mark, start + start_mark.size());
    if (end == std::string_view::npos)
        return std::nullopt;
    return text.substr(start, end + end_mark.size() - start);
}

// ------------------------------------------------------ Scheme procedures

SCM tb_scm_extract(SCM file, SCM marker, SCM caveat, SCM def)
{
    if (!scm_is_string(file) || !scm_is_string(marker))
        return SCM_UNDEFINED;
    const std::optional<std::string_view> text = load_extract_file(tb_scm_text(file, "extr"));
    const std::string mark_fmt = tb_scm_text(marker, "mark");
    std::string caveat_text = "DO NOT CHANGE THIS COMMENT";
    // An omitted or empty caveat keeps the default. The caveat is part of both marks, so changing
    // it means a region written under the old wording is no longer found.
    if (scm_is_string(caveat) && scm_c_string_length(caveat) > 0)
        caveat_text = tb_scm_text(caveat, "caveat");

    const std::string start_mark = format_mark(mark_fmt, "START", caveat_text);
    const std::string end_mark = format_mark(mark_fmt, "END  ", caveat_text);
    if (text) {
        // The region is copied into a Scheme string while the cached text it points into is still
        // loaded.
        if (auto region = find_marked_region(*text, start_mark, end_mark))
            return tb_scm_from_text(*region);
    }
    // With no earlier region, a new one is built from the marks with the default text between
    // them; without a default, the end mark follows directly on the next line.
    std::string fresh = start_mark + '\n';
    if (scm_is_string(def))
        fresh += tb_scm_text(def, "dft extr str") + '\n';
    fresh += end_mark;
    return tb_scm_from_text(fresh);
}

SCM tb_scm_find_file(SCM file, SCM suffix)
{
    if (!scm_is_string(file))
        tb_arg_wrong_type(file, 1, "string");
    const std::string name = tb_scm_text(file, "file-name");
    std::string sfx;
    const char *suffixes[] = {nullptr, nullptr};
    // suffixes[0] points into sfx, which is declared outside this block so that it outlives the
    // find_file call. The second entry stays null to end the list.
    if (scm_is_string(suffix)) {
        sfx = tb_scm_text(suffix, "file suffix");
        suffixes[0] = sfx.c_str();
    }
    char path[TB_PATH_MAX];
    // A file that is not found is no error: the expression just inserts no text.
    if (find_file(name.c_str(), path, suffixes[0] != nullptr ? suffixes : nullptr, nullptr) != 0)
        return SCM_UNDEFINED;
    return tb_scm_from_text(path);
}
