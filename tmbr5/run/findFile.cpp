// Finding a file along the template search path (templ-dirs), shared by
// template loading, #include in definitions, find-file, tpl-file and the
// licence lookup.
#include "run/findFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "carvex.h"
#include "run/opts.h"
#include "run/tembrel.h"

namespace {

// Room kept for "." and a short suffix after a searched name.
constexpr size_t NAME_ROOM = TB_PATH_MAX - 8;

bool has_suffix(const std::string &name)
{
    size_t slash = name.rfind('/');
    return name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

bool accept(const std::string &path, char result[TB_PATH_MAX])
{
    if (path.size() >= TB_PATH_MAX || !read_okay(path.c_str()))
        return false;
    std::memcpy(result, path.c_str(), path.size() + 1);
    return true;
}

bool is_empty_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size == 0;
}

// The path itself, then (for a name without suffix) with each suffix. An
// empty file under the bare name gives way to a suffixed one: it cannot be
// a template, and it is what a dependency run leaves as its make target
// when the target and the template share a name.
bool try_candidate(const std::string &path, bool bare, const char *const *suffixes,
                   char result[TB_PATH_MAX])
{
    bool bare_found = accept(path, result);
    if (!bare || suffixes == nullptr || (bare_found && !is_empty_file(path)))
        return bare_found;
    for (const char *const *sfx = suffixes; *sfx != nullptr; ++sfx)
        if (accept(path + "." + *sfx, result))
            return true;
    return bare_found;
}

// -1: a joined path too long ends the search; 1: found; 0: go on.
int try_in_dir(const char *dir, const std::string &name, bool bare,
               const char *const *suffixes, char result[TB_PATH_MAX])
{
    std::string path = std::string(dir) + "/" + name;
    if (path.size() >= NAME_ROOM)
        return -1;
    return try_candidate(path, bare, suffixes, result) ? 1 : 0;
}

int search_dirs(const std::string &name, bool bare, const char *const *suffixes,
                const char *referrer, char result[TB_PATH_MAX])
{
    std::vector<const char *> &dirs = opt_templ_dirs();
    for (size_t i = dirs.size(); i-- > 0;) {
        char buf[TB_PATH_MAX];
        const char *dir = dirs[i][0] == '$' ? expand_dir(&dirs[i], buf) : dirs[i];
        int found = try_in_dir(dir, name, bare, suffixes, result);
        if (found != 0)
            return found > 0 ? 0 : -1;
    }
    const char *slash = referrer != nullptr ? std::strrchr(referrer, '/') : nullptr;
    if (slash != nullptr) {
        std::string dir(referrer, slash);
        if (try_in_dir(dir.c_str(), name, bare, suffixes, result) > 0)
            return 0;
    }
    return -1;
}

}  // namespace

int read_okay(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

const char *expand_dir(const char **entry, char buf[TB_PATH_MAX])
{
    if (std::strcmp(*entry, "$") == 0)
        tb_abend_at(aprf_str("Cannot expand directory name:  '%s'", *entry));
    if (optionMakePath(buf, TB_PATH_MAX, *entry, tb_prog_path()))
        *entry = cx_strdup(buf);
    else
        *entry = ".";
    return *entry;
}

int find_file(const char *name, char result[TB_PATH_MAX], const char *const *suffixes,
              const char *referrer)
{
    if (std::strlen(name) >= NAME_ROOM)
        return -1;
    std::string nm = name;
    if (name[0] == '$') {
        char buf[TB_PATH_MAX];
        if (!optionMakePath(buf, TB_PATH_MAX, name, tb_prog_path()))
            return -1;
        nm = buf;
    }
    bool bare = !has_suffix(nm);
    if (try_candidate(nm, bare, suffixes, result))
        return 0;
    if (nm[0] == '/')
        return -1;
    return search_dirs(nm, bare, suffixes, referrer, result);
}
