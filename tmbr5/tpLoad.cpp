// Template search and loading: the search path, mapping a template file,
// digesting it into one record, unloading, and the run's clean-up.
#include "tpLoad.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carvex.h"
#include "defFind.h"
#include "defLoad.h"
#include "funcFor.h"
#include "loadPseudo.h"
#include "opts.h"
#include "tb-char-map.h"
#include "tbDep.h"
#include "tembrel.h"
#include "tpParse.h"
#include "tpProcess.h"

char tpl_found_path[TB_PATH_MAX];

namespace {

// Room kept for "." and a short suffix after a searched name.
constexpr size_t NAME_ROOM = TB_PATH_MAX - 8;

const char *const tpl_suffixes[] = {"tpl", "tbl", nullptr};

const char TEMPLATE_FILE_NAME[] = "*template file*";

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

// Slots for the macros of a body: at most a text and a macro per start
// marker (a comment leaves only the text), and the text after the last one.
size_t cnt_macros(const char *body)
{
    size_t slots = 2;
    for (const char *p = std::strstr(body, st_mac_mark); p != nullptr;
         p = std::strstr(p + 1, st_mac_mark)) {
        const char *first = spn_tb_char_map_chars(p + st_mac_len, TB_CLS_WHITESPACE);
        slots += *first == '#' ? 1 : 2;
    }
    return slots;
}

// Room for every name and text the loaders store: copies of disjoint parts
// of the body, each with at most two terminators.
size_t text_room(size_t body_len, size_t slots)
{
    return sizeof TEMPLATE_FILE_NAME + body_len + 4 * slots + 96;
}

void load_macs(templ_t *tpl, const char *fname, const char *body)
{
    tpl->td_file = cx_strdup(fname);
    char *area = reinterpret_cast<char *>(tpl->td_macros + tpl->td_mac_ct);
    std::memcpy(area, TEMPLATE_FILE_NAME, sizeof TEMPLATE_FILE_NAME);
    tpl->td_name = area;
    tpl->td_text = area + sizeof TEMPLATE_FILE_NAME - 1;
    tpl->td_scan = tpl->td_text + 1;

    current_tpl = tpl;
    const char *scan = body;
    macro_t *end = parse_tpl(tpl->td_macros, &scan);
    if (scan != nullptr)
        tb_abend_at("Template parse ended unexpectedly");

    int used = static_cast<int>(end - tpl->td_macros);
    if (used < tpl->td_mac_ct) {
        char *dest = reinterpret_cast<char *>(tpl->td_macros + used);
        size_t shift = tpl->td_name - dest;
        std::memmove(dest, tpl->td_name, tpl->td_scan + 1 - tpl->td_name);
        tpl->td_name -= shift;
        tpl->td_text -= shift;
        tpl->td_scan -= shift;
        tpl->td_mac_ct = used;
    }
    tpl->td_size = tpl->td_scan + 1 - reinterpret_cast<char *>(tpl);
    tpl->td_scan = nullptr;
}

// Shrink the record to the bytes used; its inner pointers move with it.
templ_t *shrink_tpl(templ_t *tpl)
{
    size_t name_off = tpl->td_name - reinterpret_cast<char *>(tpl);
    size_t text_off = tpl->td_text - reinterpret_cast<char *>(tpl);
    auto *moved = static_cast<templ_t *>(cx_realloc(tpl, tpl->td_size));
    moved->td_name = reinterpret_cast<char *>(moved) + name_off;
    moved->td_text = reinterpret_cast<char *>(moved) + text_off;
    return moved;
}

// A large template is filled once from end to end: huge pages spare the
// kernel a fault for every 4 KiB of it.
void advise_huge_pages(void *block, size_t size)
{
    constexpr uintptr_t HUGE = 2 * 1024 * 1024;
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + HUGE - 1) & ~(HUGE - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(HUGE - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

// A zero-filled block; fresh pages of a large block come zeroed for free.
void *zeroed_block(size_t size)
{
    if (void *block = calloc(1, size)) {
        advise_huge_pages(block, size);
        return block;
    }
    void *block = cx_malloc(size);
    std::memset(block, 0, size);
    return block;
}

templ_t *digest_tpl(const char *text, const char *fname)
{
    current_tpl = nullptr;
    const char *body = load_pseudo_mac(text, fname);
    size_t slots = cnt_macros(body);
    size_t size = sizeof(templ_t) + slots * sizeof(macro_t) + text_room(std::strlen(body), slots);
    auto *tpl = static_cast<templ_t *>(zeroed_block(size));
    tpl->td_magic = magic_marker;
    tpl->td_size = size;
    tpl->td_mac_ct = static_cast<int>(slots);
    std::memcpy(tpl->td_start_mac, st_mac_mark, sizeof tpl->td_start_mac);
    std::memcpy(tpl->td_end_mac, end_mac_mark, sizeof tpl->td_end_mac);
    load_macs(tpl, fname, body);
    templ_t *moved = shrink_tpl(tpl);
    current_tpl = moved;
    return moved;
}

// Clears cur_macro while a template loads, so that errors are not laid to
// the macro that asked for the load.
class macro_cleared {
public:
    macro_cleared() : saved_(cur_macro) { cur_macro = nullptr; }
    ~macro_cleared() { cur_macro = saved_; }
    macro_cleared(const macro_cleared &) = delete;
    macro_cleared &operator=(const macro_cleared &) = delete;

private:
    macro_t *saved_;
};

class mapped_text {
public:
    explicit mapped_text(const char *path) { text_mmap(path, PROT_READ | PROT_WRITE, MAP_PRIVATE, &mi_); }
    ~mapped_text() { text_munmap(&mi_); }
    mapped_text(const mapped_text &) = delete;
    mapped_text &operator=(const mapped_text &) = delete;
    const char *text() const { return mi_.txt_data; }

private:
    tmap_info_t mi_;
};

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

templ_t *tpl_load(const char *name, const char *referrer)
{
    if (find_file(name, tpl_found_path, tpl_suffixes, referrer) != 0) {
        errno = ENOENT;
        tb_fserr("map data file", name);
    }
    struct stat st;
    if (stat(tpl_found_path, &st) != 0)
        tb_fserr("stat file", name);
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        tb_fserr("not regular file", name);
    }
    if (st.st_mtime > outfile_time)
        outfile_time = st.st_mtime;

    mapped_text map(tpl_found_path);
    if (map.text() == nullptr)
        tb_abend_at(aprf_str("Could not open template '%s'", tpl_found_path));
    if (dep_fp != nullptr)
        add_source_file(tpl_found_path);
    macro_cleared cleared;
    return digest_tpl(map.text(), tpl_found_path);
}

void tpl_unload(templ_t *tpl)
{
    for (int i = 0; i < tpl->td_mac_ct; ++i) {
        macro_t *mac = tpl->td_macros + i;
        if (unload_proc_p_t unload = unload_procs[fun_table_index(mac->md_code)])
            unload(mac);
    }
    if (current_tpl == tpl)
        current_tpl = nullptr;
    if (cur_macro >= tpl->td_macros && cur_macro < tpl->td_macros + tpl->td_mac_ct)
        cur_macro = nullptr;
    free(const_cast<char *>(tpl->td_file));
    free(tpl);
}

templ_t *find_tpl(const char *name)
{
    for (templ_t *tpl = named_tpls; tpl != nullptr; tpl = reinterpret_cast<templ_t *>(tpl->td_scan))
        if (option_streqvcmp(tpl->td_name, name) == 0)
            return tpl;
    return nullptr;
}

void cleanup(templ_t *tpl)
{
    if (opt_used_defines())
        print_used_defines();
    if (dep_fp != nullptr)
        wrap_up_depends();
    optionFree(&tembrelOptions);
    if (tpl != nullptr)
        tpl_unload(tpl);
    while (named_tpls != nullptr) {
        templ_t *named = named_tpls;
        named_tpls = reinterpret_cast<templ_t *>(named->td_scan);
        tpl_unload(named);
    }
    current_tpl = nullptr;
    cur_macro = nullptr;
    free_for_context(1);
    unload_defs();
}
