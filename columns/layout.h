// Layout logic of `columns`: the settings taken from the options, the run
// state, reading the entries, settling the column shape and the three
// writers.  Nothing here knows the option library, so every step can be
// driven from a settings record alone.
#ifndef COLUMNS_LAYOUT_H
#define COLUMNS_LAYOUT_H

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entryFormat.h"

// The option values the layout reads.  Numbers that may be absent are 0
// when their option was not given (their ranges start at 1).
struct col_settings_t {
    long cs_width = 79;
    long cs_columns = 0;
    long cs_col_width = 0;
    long cs_tab_width = 8;
    long cs_spread = 0;
    bool cs_fill = false;
    bool cs_by_columns = false;
    bool cs_sort = false;
    std::optional<std::string> cs_indent;
    std::optional<std::string> cs_first_indent;
    std::optional<entry_format_t> cs_format;
    std::optional<std::string> cs_separation;
    std::optional<std::string> cs_line_separation;
    std::optional<std::string> cs_ending;
};

// Owns the entry texts: large blocks that never move once an entry is
// closed, so entries are plain views.  The entry being read is "open" at
// the end of the current block and may move while it grows.
class entry_arena_t {
public:
    entry_arena_t() = default;
    entry_arena_t(const entry_arena_t&) = delete;
    entry_arena_t& operator=(const entry_arena_t&) = delete;
    ~entry_arena_t();

    void append(const char* text, std::size_t len);
    // Room for `extra` more bytes after the open entry; returns its start.
    char* reserve(std::size_t extra);
    char* open_text() { return cur_ + used_; }
    std::size_t open_length() const { return open_; }
    void set_open_length(std::size_t len) { open_ = len; }
    std::string_view close();

private:
    std::vector<char*> blocks_;
    char* cur_ = nullptr;
    std::size_t cap_ = 0;
    std::size_t used_ = 0;
    std::size_t open_ = 0;
};

// The run state; names follow the program's own vocabulary: W, M, C and S
// are lineWidth, maxEntryWidth, columnCt and columnSz.
struct col_state_t {
    long lineWidth = 79;
    std::vector<std::string_view> papzLines;   // usedCt is its size
    long maxEntryWidth = 0;
    long columnCt = 0;
    long columnSz = 0;
    long indentSize = 0;
    std::string pzLinePfx;
    std::optional<std::string> pzFirstPfx;
    entry_arena_t arena;
};

// Buffered output to a stream; a write error is remembered and reported
// by flush().
class col_sink_t {
public:
    explicit col_sink_t(std::FILE* fp) : fp_(fp) {}
    col_sink_t(const col_sink_t&) = delete;
    col_sink_t& operator=(const col_sink_t&) = delete;

    void put(std::string_view text);
    void put_blanks(std::size_t count);
    void put_padded(std::string_view text, long width);
    // False when any write failed; error() then tells why.
    bool flush();
    int error() const { return errno_; }

private:
    void drain();
    void fail()
    {
        if (errno_ == 0)
            errno_ = errno != 0 ? errno : EIO;
    }

    std::FILE* fp_;
    int errno_ = 0;
    std::size_t len_ = 0;
    char buf_[1 << 16];
};

// White space of entries and words: the ASCII blank, tab, newline, vertical
// tab, form feed and carriage return; no byte above 127.
inline bool col_is_white(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

struct prefix_t {
    std::string px_text;
    long px_width = 0;
};

// A prefix text as the line prefix: a number below `line_width` means that
// many blanks, any other text stands for itself with its display width.
prefix_t pad_indentation(const std::string& text, long line_width, long tab_width);

// The first output line's prefix built from the `first-indent` text.
std::string construct_first_pfx(const col_settings_t& cfg, const col_state_t& st);

// Start-up: prefixes, the line width and the given column shape.
void col_prepare(const col_settings_t& cfg, col_state_t& st);

enum class read_status_t { READ_OK, READ_NO_INPUT, READ_FAILED };

// Reads every entry of `in` (lines of any length).
read_status_t read_entries(const col_settings_t& cfg, col_state_t& st, std::FILE* in);

// Settles W, C and S from the entries read.
void settle_layout(const col_settings_t& cfg, col_state_t& st);

// Byte-wise order of the stored texts.
bool compProc(std::string_view a, std::string_view b);
void sort_entries(col_state_t& st);

void writeRows(const col_settings_t& cfg, col_state_t& st, col_sink_t& out);
void writeColumns(const col_settings_t& cfg, col_state_t& st, col_sink_t& out);
void writeFill(const col_settings_t& cfg, col_state_t& st, col_sink_t& out);

// The writer the settings choose.
void write_entries(const col_settings_t& cfg, col_state_t& st, col_sink_t& out);

// The whole run after start-up: reads `in`, settles the shape, sorts when
// asked and writes to `out`; writes nothing unless the read went well.
read_status_t lay_out(const col_settings_t& cfg, col_state_t& st, std::FILE* in, col_sink_t& out);

// Failures that end the run: the program name, the error number and its
// text, then the message; status 1.
[[noreturn]] void fserr_die(int err, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
// malloc that ends the run when memory runs out.
void* malloc_or_die(std::size_t size);

// vector::reserve that ends the run when memory runs out.
template <class T>
void reserve_or_die(std::vector<T>& vec, std::size_t count)
{
    try {
        vec.reserve(count);
    } catch (const std::bad_alloc&) {
        fserr_die(ENOMEM, "could not allocate %zu bytes", count * sizeof(T));
    }
}

#endif
