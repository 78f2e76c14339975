// Template loading: reading a template file, digesting it into one record,
// named-template lookup and unloading.
#include "template/tpLoad.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "carvex.h"
#include "output/sourceFile.h"
#include "output/tbDep.h"
#include "run/findFile.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "tb-char-map.h"
#include "template/loadPseudo.h"
#include "template/tpParse.h"

char tpl_found_path[TB_PATH_MAX];

namespace {

const char *const tpl_suffixes[] = {"tpl", "tbl", nullptr};

const char TEMPLATE_FILE_NAME[] = "*template file*";

// A template starts with its header: a start marker of punctuation
// characters, then (after white space and any editor mode) "tembrel5".
bool starts_with_header(const char *text)
{
    const char *p = spn_tb_char_map_chars(text, TB_CLS_WHITESPACE);
    const char *mark_end = spn_tb_char_map_chars(p, TB_CLS_PUNCTUATION);
    if (mark_end == p || mark_end - p > 7)
        return false;
    p = spn_tb_char_map_chars(mark_end, TB_CLS_WHITESPACE);
    while (std::strncmp(p, "-*-", 3) == 0) {
        const char *close = std::strstr(p + 3, "-*-");
        if (close == nullptr)
            return false;
        p = spn_tb_char_map_chars(close + 3, TB_CLS_WHITESPACE);
    }
    return option_strneqvcmp(p, "tembrel5", 8) == 0 && tb_char_in_class(p[8], TB_CLS_WHITESPACE);
}

const char NO_HEADER[] = "no template header";

const char *unfit_template(const std::string &path)
{
    if (const char *why = unfit_file(path))
        return why;
    char head[512] = "";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t got = read(fd, head, sizeof head - 1);
        head[got > 0 ? got : 0] = '\0';
        close(fd);
    }
    return starts_with_header(head) ? nullptr : NO_HEADER;
}

// Slots for the macros of a body: at most a text and a macro per start
// marker (a comment leaves only the text), and the text after the last one.
size_t cnt_macros(const char *body)
{
    size_t slots = 2;
    for (const char *p = find_mark(body, st_mac_mark, st_mac_len); p != nullptr;
         p = find_mark(p + 1, st_mac_mark, st_mac_len)) {
        const char *first = spn_tb_char_map_chars(p + st_mac_len, TB_CLS_WHITESPACE);
        slots += *first == '#' ? 1 : 2;
    }
    return slots;
}

// Bytes of the record ahead of its text area: the header and the slots.
size_t head_room(size_t slots) { return sizeof(templ_t) + slots * sizeof(macro_t); }

// Room for every name and text the loaders store: copies of disjoint parts
// of the body, each with at most two terminators.
size_t text_room(size_t body_len, size_t slots)
{
    return sizeof TEMPLATE_FILE_NAME + body_len + 4 * slots + 96;
}

// Room kept ahead of a file's text before its macros are counted: enough
// for a slot in every 64 bytes. Room a template does not use stays
// untouched address space of the record.
size_t guessed_room(size_t file_size)
{
    size_t slots = file_size / 64 + 2;
    return head_room(slots) + text_room(file_size, slots);
}

// The body is parsed where it lies, inside the record: its plain texts stay
// there, and what the loaders store goes to the text area right after the
// slots. The record keeps the source up to `source_end`.
void load_macs(templ_t *tpl, const char *fname, const char *body, const char *source_end)
{
    char *area = reinterpret_cast<char *>(tpl->td_macros + tpl->td_mac_ct);
    tpl->td_file = cx_strdup(fname);
    std::memcpy(area, TEMPLATE_FILE_NAME, sizeof TEMPLATE_FILE_NAME);
    tpl->td_name = area;
    tpl->td_text = area + sizeof TEMPLATE_FILE_NAME - 1;
    tpl->td_scan = tpl->td_text + 1;

    current_tpl = tpl;
    const char *scan = body;
    macro_t *end;
    try {
        end = parse_tpl(tpl->td_macros, &scan);
        if (scan != nullptr)
            tb_abend_at("Template parse ended unexpectedly");
    } catch (...) {
        // The record goes with the failed load; so does its name.
        free(const_cast<char *>(tpl->td_file));
        tpl->td_file = nullptr;
        throw;
    }

    // Slots the count left over stay unused ahead of the text area: closing
    // the gap would move every text of the template.
    tpl->td_mac_ct = static_cast<int>(end - tpl->td_macros);
    tpl->td_size = source_end + 1 - reinterpret_cast<char *>(tpl);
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

// The block that becomes a template's record. The file is read once, into
// the block's tail behind room for the slots and the text area, so a
// template takes its memory once: its plain texts stay where they were read.
class tpl_block {
public:
    explicit tpl_block(size_t file_size)
        : room_(guessed_room(file_size)), size_(room_ + file_size + 2)
    {
        // Fresh pages of a large block come zeroed for free. No huge pages:
        // where the kernel compacts memory for them on demand, a fault can
        // stall far longer than the small faults it saves.
        block_.reset(static_cast<char *>(std::calloc(1, size_)));
        if (block_ == nullptr) {
            block_.reset(static_cast<char *>(cx_malloc(size_)));
            std::memset(block_.get(), 0, size_);
        }
        populate(text(), file_size + 1);
    }

    // The whole file, read to its end even when it grew since its size was
    // taken. False with errno set when a read fails.
    bool read_file(int fd)
    {
        for (;;) {
            if (room_ + len_ + 1 >= size_)
                resize(size_ * 2);
            ssize_t n = read(fd, text() + len_, size_ - room_ - len_ - 1);
            if (n == 0) {
                text()[len_] = '\0';
                return true;
            }
            if (n < 0 && errno != EINTR)
                return false;
            len_ += n > 0 ? static_cast<size_t>(n) : 0;
        }
    }

    char *text() { return block_.get() + room_; }

    // At least `room` bytes ahead of the text, the room zeroed; pointers
    // into the text are moved along.
    void make_room(size_t room, const char **into_text)
    {
        if (room <= room_)
            return;
        size_t shift = room - room_;
        size_t at = *into_text - text();
        resize(size_ + shift);
        std::memmove(text() + shift, text(), len_ + 1);
        std::memset(text(), 0, shift);
        room_ = room;
        *into_text = text() + at;
    }

    // Pages about to be written, mapped in one call rather than a fault
    // each; only a hint.
    static void populate(char *from, size_t len)
    {
        constexpr uintptr_t PAGE = 4096;
        uintptr_t start = (reinterpret_cast<uintptr_t>(from) + PAGE - 1) & ~(PAGE - 1);
        uintptr_t end = (reinterpret_cast<uintptr_t>(from) + len) & ~(PAGE - 1);
        if (end > start)
            madvise(reinterpret_cast<void *>(start), end - start, MADV_POPULATE_WRITE);
    }

    size_t room() const { return room_; }
    size_t length() const { return len_; }
    size_t size() const { return size_; }
    void release() { block_.release(); }

private:
    void resize(size_t size)
    {
        char *grown = static_cast<char *>(cx_realloc(block_.get(), size));
        block_.release();
        block_.reset(grown);
        size_ = size;
    }

    std::unique_ptr<char, decltype(&std::free)> block_{nullptr, &std::free};
    size_t room_;  // bytes ahead of the text
    size_t size_;
    size_t len_ = 0;
};

templ_t *digest_tpl(tpl_block *block, const char *fname)
{
    current_tpl = nullptr;
    const char *body = load_pseudo_mac(block->text(), fname);
    size_t slots = cnt_macros(body);
    const char *source_end = block->text() + block->length();
    block->make_room(head_room(slots) + text_room(source_end - body, slots), &body);
    source_end = block->text() + block->length();
    auto *tpl = reinterpret_cast<templ_t *>(block->text() - block->room());
    tpl_block::populate(reinterpret_cast<char *>(tpl), head_room(slots));
    tpl->td_magic = magic_marker;
    tpl->td_size = block->size();
    tpl->td_mac_ct = static_cast<int>(slots);
    std::memcpy(tpl->td_start_mac, st_mac_mark, sizeof tpl->td_start_mac);
    std::memcpy(tpl->td_end_mac, end_mac_mark, sizeof tpl->td_end_mac);
    load_macs(tpl, fname, body, source_end);
    block->release();
    templ_t *moved = shrink_tpl(tpl);
    current_tpl = moved;
    return moved;
}

// While a template loads, cur_macro is cleared, so that errors are not laid
// to the macro that asked for the load; it comes back on the way out. A
// failed load also puts back the template current before: the failed
// record is gone.
class load_scope {
public:
    load_scope() : saved_tpl_(current_tpl), saved_mac_(cur_macro) { cur_macro = nullptr; }
    ~load_scope()
    {
        cur_macro = saved_mac_;
        if (!loaded_)
            current_tpl = saved_tpl_;
    }
    load_scope(const load_scope &) = delete;
    load_scope &operator=(const load_scope &) = delete;
    void loaded() { loaded_ = true; }

private:
    templ_t *saved_tpl_;
    macro_t *saved_mac_;
    bool loaded_ = false;
};

// The file's whole text in `block`; false with errno set on failure.
bool read_template(const char *path, tpl_block *block)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = block->read_file(fd);
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}

// No candidate fits. One passed over only for its header is loaded after
// all, so that the header's own error names what is wrong in it; otherwise
// say which candidate was passed over and why, when one was.
void settle_template_path(const char *name)
{
    const search_rejection_t *rejected = find_file_rejection();
    if (rejected != nullptr && rejected->why == NO_HEADER && rejected->path.size() < TB_PATH_MAX) {
        std::memcpy(tpl_found_path, rejected->path.c_str(), rejected->path.size() + 1);
        return;
    }
    errno = ENOENT;
    if (rejected == nullptr)
        tb_fserr("map data file", name);
    tb_abend_at(aprf_str("fserr %d: cannot %s %s:  %s\n\tpassed over %s: %s\n", ENOENT, "map data file", name,
                         std::strerror(ENOENT), rejected->path.c_str(), rejected->why));
}

}  // namespace

int find_template_file(const char *name, char result[TB_PATH_MAX], const char *referrer)
{
    return find_file_checked(name, result, tpl_suffixes, referrer, unfit_template);
}

templ_t *tpl_load(const char *name, const char *referrer)
{
    if (find_template_file(name, tpl_found_path, referrer) != 0)
        settle_template_path(name);
    struct stat st;
    if (stat(tpl_found_path, &st) != 0)
        tb_fserr("stat file", name);
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        tb_fserr("not regular file", name);
    }
    raise_outfile_time(st);

    tpl_block block(static_cast<size_t>(st.st_size));
    if (!read_template(tpl_found_path, &block))
        tb_abend_at(aprf_str("Could not open template '%s'", tpl_found_path));
    tb_reject_nul_bytes(block.text(), block.length(), "template", tpl_found_path);
    if (dep_fp != nullptr)
        add_source_file(tpl_found_path);
    load_scope scope;
    templ_t *tpl = digest_tpl(&block, tpl_found_path);
    scope.loaded();
    return tpl;
}

void tpl_unload(templ_t *tpl)
{
    for (int i = 0; i < tpl->td_mac_ct; ++i) {
        macro_t *mac = tpl->td_macros + i;
        if (unload_proc_p_t unload = (*kind_unloaders)[fun_table_index(mac->md_code)])
            unload(mac);
    }
    if (current_tpl == tpl)
        current_tpl = nullptr;
    if (cur_macro >= tpl->td_macros && cur_macro < tpl->td_macros + tpl->td_mac_ct)
        cur_macro = nullptr;
    free(const_cast<char *>(tpl->td_file));
    free(tpl);
}

namespace {

// The lib-template option: a template read for its DEFINEs alone.
void load_library_template(const char *name)
{
    processing_state = PROC_STATE_LIB_LOAD;
    templ_t *tpl = tpl_load(name, nullptr);
    tpl_unload(tpl);
    processing_state = PROC_STATE_OPTIONS;
}

void add_selected_suffix(const char *suffix) { do_suffix(suffix, nullptr, -1); }

// Before main: option processing acts on templates from its first option.
[[maybe_unused]] const bool actions_registered =
    (set_option_actions(load_library_template, add_selected_suffix), true);

}  // namespace

templ_t *find_tpl(const char *name)
{
    for (templ_t *tpl = named_tpls; tpl != nullptr; tpl = reinterpret_cast<templ_t *>(tpl->td_scan))
        if (option_streqvcmp(tpl->td_name, name) == 0)
            return tpl;
    return nullptr;
}
