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

bool is_empty_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size == 0;
}

// One search: the candidates tried in order, the first that fits wins; the
// first one passed over is kept for the message when none fits.
class file_search {
public:
    file_search(const char *const *suffixes, unfit_fn *unfit, char result[TB_PATH_MAX])
        : suffixes_(suffixes), unfit_(unfit), result_(result) {}

    // The path itself, then (for a name without suffix) with each suffix.
    // An empty file under the bare name gives way to a suffixed one: it is
    // what a dependency run leaves as its make target when the target and
    // the template share a name.
    bool try_candidate(const std::string &path, bool bare)
    {
        bool with_suffixes = bare && suffixes_ != nullptr;
        bool bare_fits = fits(path);
        if (bare_fits && !(with_suffixes && is_empty_file(path)))
            return take(path);
        if (with_suffixes)
            for (const char *const *sfx = suffixes_; *sfx != nullptr; ++sfx)
                if (fits(path + "." + *sfx))
                    return take(path + "." + *sfx);
        return bare_fits && take(path);
    }

    // -1: a joined path too long ends the search; 1: found; 0: go on.
    int try_in_dir(const char *dir, const std::string &name, bool bare)
    {
        std::string path = std::string(dir) + "/" + name;
        if (path.size() >= NAME_ROOM)
            return -1;
        return try_candidate(path, bare) ? 1 : 0;
    }

    const search_rejection_t &rejected() const { return rejected_; }

private:
    const char *const *suffixes_;
    unfit_fn *unfit_;
    char *result_;
    search_rejection_t rejected_;

    bool fits(const std::string &path)
    {
        if (path.size() >= TB_PATH_MAX)
            return false;
        const char *why = unfit_(path);
        if (why != nullptr && *why != '\0' && rejected_.why == nullptr)
            rejected_ = {path, why};
        return why == nullptr;
    }

    bool take(const std::string &path)
    {
        std::memcpy(result_, path.c_str(), path.size() + 1);
        return true;
    }
};

int search_dirs(file_search &search, const std::string &name, bool bare, const char *referrer)
{
    std::vector<const char *> &dirs = opt_templ_dirs();
    for (size_t i = dirs.size(); i-- > 0;) {
        char buf[TB_PATH_MAX];
        const char *dir = dirs[i][0] == '$' ? expand_dir(&dirs[i], buf) : dirs[i];
        int found = search.try_in_dir(dir, name, bare);
        if (found != 0)
            return found > 0 ? 0 : -1;
    }
    const char *slash = referrer != nullptr ? std::strrchr(referrer, '/') : nullptr;
    if (slash != nullptr) {
        std::string dir(referrer, slash);
        if (search.try_in_dir(dir.c_str(), name, bare) > 0)
            return 0;
    }
    return -1;
}

search_rejection_t last_rejected;  // what the latest failed search passed over

int run_search(const char *name, char result[TB_PATH_MAX], const char *const *suffixes,
               const char *referrer, unfit_fn *unfit)
{
    last_rejected = {};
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
    file_search search(suffixes, unfit, result);
    if (search.try_candidate(nm, bare))
        return 0;
    int found = nm[0] == '/' ? -1 : search_dirs(search, nm, bare, referrer);
    if (found != 0)
        last_rejected = search.rejected();
    return found;
}

}  // namespace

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

const char *unfit_file(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (access(path.c_str(), R_OK) != 0)
        return "not readable";
    return nullptr;
}

int find_file_checked(const char *name, char result[TB_PATH_MAX], const char *const *suffixes,
                      const char *referrer, unfit_fn *unfit)
{
    return run_search(name, result, suffixes, referrer, unfit);
}

int find_file(const char *name, char result[TB_PATH_MAX], const char *const *suffixes,
              const char *referrer)
{
    return run_search(name, result, suffixes, referrer, unfit_file);
}

const search_rejection_t *find_file_rejection() { return last_rejected.why != nullptr ? &last_rejected : nullptr; }
