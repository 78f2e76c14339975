// Reading the entries: every input line, whatever its length, becomes one
// entry (blank lines only in fill mode), trimmed, formatted and followed by
// the separation.
#include "layout.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

void fserr_die(int err, const char* fmt, ...)
{
    std::fprintf(stderr, "%s fserr %d (%s):  ", "columns", err, std::strerror(err));
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::exit(1);
}

void* malloc_or_die(std::size_t size)
{
    void* p = std::malloc(size);
    if (p == nullptr)
        fserr_die(ENOMEM, "could not allocate %zu bytes", size);
    return p;
}

namespace {

constexpr std::size_t arena_block_size = std::size_t(1) << 20;
constexpr std::size_t read_chunk_size = std::size_t(1) << 16;

template <class T>
void push_or_die(std::vector<T>& vec, const T& value)
{
    if (vec.size() == vec.capacity())
        reserve_or_die(vec, std::max<std::size_t>(128, vec.capacity() * 2));
    vec.push_back(value);
}

} // namespace

entry_arena_t::~entry_arena_t()
{
    for (char* block : blocks_)
        std::free(block);
}

char* entry_arena_t::reserve(std::size_t extra)
{
    // A fresh arena has no block yet: even no room at all needs a real
    // address, as the callers copy into it.
    if (cur_ != nullptr && used_ + open_ + extra <= cap_)
        return open_text();
    std::size_t need = open_ + extra;
    std::size_t size = std::max(arena_block_size, need + need / 2);
    char* block = static_cast<char*>(malloc_or_die(size));
    if (open_ != 0)
        std::memcpy(block, open_text(), open_);
    if (used_ == 0 && cur_ != nullptr) {
        // The old block holds only the open entry: nothing points into it.
        std::free(cur_);
        blocks_.back() = block;
    } else {
        push_or_die(blocks_, block);
    }
    cur_ = block;
    cap_ = size;
    used_ = 0;
    return cur_;
}

void entry_arena_t::append(const char* text, std::size_t len)
{
    if (len == 0)
        return;
    char* dst = reserve(len) + open_;
    std::memcpy(dst, text, len);
    open_ += len;
}

std::string_view entry_arena_t::close()
{
    if (open_ == 0)
        return {};  // points into no block, which may still be replaced
    std::string_view entry(open_text(), open_);
    used_ += open_;
    open_ = 0;
    return entry;
}

namespace {

// Turns the open arena text (one input line without its newline) into an
// entry, or drops it.
class line_finisher_t {
public:
    line_finisher_t(const col_settings_t& cfg, col_state_t& st)
        : cfg_(cfg), st_(st),
          sep_(cfg.cs_separation ? std::string_view(*cfg.cs_separation) : std::string_view())
    {}

    void finish()
    {
        entry_arena_t& arena = st_.arena;
        std::size_t len = arena.open_length();
        const char* text = arena.open_text();
        while (len > 0 && col_is_white(text[len - 1]))
            --len;
        arena.set_open_length(len);
        if (len == 0 && !cfg_.cs_fill)
            return;
        if (cfg_.cs_format)
            apply_format(*cfg_.cs_format);
        arena.append(sep_.data(), sep_.size());
        std::string_view entry = arena.close();
        push_or_die(st_.papzLines, entry);
        st_.maxEntryWidth = std::max(st_.maxEntryWidth, long(entry.size()) + 1);
    }

private:
    // Formats behind the raw text, then moves the result over it.
    void apply_format(const entry_format_t& fmt)
    {
        entry_arena_t& arena = st_.arena;
        std::size_t len = arena.open_length();
        std::size_t out_len = formatted_length(fmt, len);
        char* text = arena.reserve(out_len);
        std::size_t written = format_entry(fmt, std::string_view(text, len), text + len);
        std::memmove(text, text + len, written);
        arena.set_open_length(written);
    }

    const col_settings_t& cfg_;
    col_state_t& st_;
    std::string_view sep_;
};

} // namespace

read_status_t read_entries(const col_settings_t& cfg, col_state_t& st, std::FILE* in)
{
    line_finisher_t finisher(cfg, st);
    char chunk[read_chunk_size];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) != 0) {
        const char* p = chunk;
        const char* end = chunk + got;
        while (const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))) {
            st.arena.append(p, std::size_t(nl - p));
            finisher.finish();
            p = nl + 1;
        }
        st.arena.append(p, std::size_t(end - p));
    }
    if (std::ferror(in))
        return read_status_t::READ_FAILED;
    if (st.arena.open_length() != 0)
        finisher.finish();  // the last line had no newline
    return st.maxEntryWidth == 0 ? read_status_t::READ_NO_INPUT : read_status_t::READ_OK;
}
