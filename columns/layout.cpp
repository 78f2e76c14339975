// Prefixes, the column shape and the three writers.
#include "layout.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// Widths come from user texts of any size; they stop at the ends of long.
long saturating_add(long a, long b)
{
    long sum;
    // A sum can overflow only when both terms have the same sign, so the sign of b tells which end
    // was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? LONG_MAX : LONG_MIN;
    return sum;
}

// Display width of a prefix text.  A tab width below 1 has no tab stops to
// reach, so such a tab is one column wide; a huge one saturates.
long display_width(std::string_view text, long tab_width)
{
    long width = 0;
    for (char ch : text) {
        switch (ch) {
        case '\a':
            break;
        case '\t':
            // A tab moves to the next multiple of tab_width: from 10 with stops every 8, 10 - 2 +
            // 8 = 16.
            width = tab_width < 1 ? saturating_add(width, 1)
                                  : saturating_add(width - width % tab_width, tab_width);
            break;
        case '\n':
        case '\f':
        case '\r':
            // A line break starts the count again, so the result is the width of the text's last
            // line.
            width = 0;
            break;
        default:
            width = saturating_add(width, 1);
        }
    }
    return width;
}

void pad_or_die(std::string& text, std::size_t size)
{
    try {
        text.resize(size, ' ');
    } catch (const std::bad_alloc&) {
        fserr_die(ENOMEM, "could not allocate %zu bytes", size);
    } catch (const std::length_error&) {
        fserr_die(ENOMEM, "could not allocate %zu bytes", size);
    }
}

std::string_view separation_of(const col_settings_t& cfg)
{
    return cfg.cs_separation ? std::string_view(*cfg.cs_separation) : std::string_view();
}

std::string_view text_of(const std::optional<std::string>& opt)
{
    return opt ? std::string_view(*opt) : std::string_view();
}

std::string_view without_separation(const col_settings_t& cfg, std::string_view entry)
{
    // The length is cut without a look at the bytes, so the entry must still end with the
    // separation text.
    entry.remove_suffix(separation_of(cfg).size());
    return entry;
}

// Must run once per layout and with at least one entry stored; a second call would cut into the
// entry's own text.
void trim_last_separation(const col_settings_t& cfg, col_state_t& st)
{
    st.papzLines.back() = without_separation(cfg, st.papzLines.back());
}

void end_last_line(const col_settings_t& cfg, col_sink_t& out)
{
    out.put(text_of(cfg.cs_ending));
    out.put("\n");
}

void end_line(const col_settings_t& cfg, col_sink_t& out)
{
    out.put(text_of(cfg.cs_line_separation));
    out.put("\n");
}

} // namespace

prefix_t pad_indentation(const std::string& text, long line_width, long tab_width)
{
    errno = 0;
    char* end = nullptr;
    unsigned long count = std::strtoul(text.c_str(), &end, 0);
    bool whole = end == text.c_str() + text.size();
    // Base 0 applies here too, so "0x10" means 16 blanks. A number that is not below the line
    // width is kept as text: "100" at width 79 is a prefix three columns wide.
    if (whole && errno == 0 && line_width > 0 && count < static_cast<unsigned long>(line_width))
        return {std::string(count, ' '), long(count)};
    return {text, display_width(text, tab_width)};
}

// Needs pzLinePfx and indentSize already set. With an indent of 4, the text "* " is padded to "*
// " and the first entry follows on the same line. The wider "NOTES:" gets a line to itself, and
// the ordinary line prefix then starts the next one.
std::string construct_first_pfx(const col_settings_t& cfg, const col_state_t& st)
{
    prefix_t first = pad_indentation(*cfg.cs_first_indent, st.lineWidth, cfg.cs_tab_width);
    std::size_t field = std::size_t(std::max(first.px_width, st.indentSize));
    std::string pfx = first.px_text;
    if (pfx.size() < field)
        pad_or_die(pfx, field);
    if (first.px_width > st.indentSize) {
        pfx += text_of(cfg.cs_line_separation);
        pfx += '\n';
        pfx += st.pzLinePfx;
    }
    return pfx;
}

void col_prepare(const col_settings_t& cfg, col_state_t& st)
{
    st.lineWidth = cfg.cs_width;
    if (cfg.cs_indent) {
        // The full width is the limit for a numeric indent. Only afterwards is the indent taken
        // off, so lineWidth from here on counts the columns behind the prefix.
        prefix_t line = pad_indentation(*cfg.cs_indent, st.lineWidth, cfg.cs_tab_width);
        st.pzLinePfx = line.px_text;
        st.indentSize = line.px_width;
        st.lineWidth = saturating_add(st.lineWidth, -st.indentSize);
        st.pzFirstPfx = cfg.cs_first_indent ? construct_first_pfx(cfg, st) : st.pzLinePfx;
    }
    if (cfg.cs_line_separation)
        st.lineWidth = saturating_add(st.lineWidth, -long(cfg.cs_line_separation->size()));
    if (cfg.cs_col_width != 0)
        st.columnSz = cfg.cs_col_width;
    if (cfg.cs_columns != 0)
        st.columnCt = cfg.cs_columns;
    // Long prefixes or separations can push the width to zero or below; the floor keeps the later
    // divisions and fills working with a positive width.
    if (st.lineWidth <= 16)
        st.lineWidth = 16;
}

void settle_layout(const col_settings_t& cfg, col_state_t& st)
{
    if (cfg.cs_fill)
        return;
    long& W = st.lineWidth;
    long& C = st.columnCt;
    long& S = st.columnSz;
    const long M = st.maxEntryWidth;

    if (W < M)
        W = M;
    // No column width was given, so the columns spread over the line. With W 79 and M 10, C is 7
    // and S is 69 / 6 = 11. If 10 columns were asked for, the pitch 69 / 9 = 7 is too narrow, and
    // C falls to 69 / 10 + 1 = 7.
    if (S == 0) {
        if (C == 0)
            C = W / M;
        if (C > 1) {
            long spread = W - M;
            long pitch = spread / (C - 1);
            if (pitch >= M) {
                S = pitch;
            } else {
                C = spread / M + 1;
                S = C > 1 ? spread / (C - 1) : W;
            }
        }
    } else {
        if (S < M)
            S = M;
        // The last column needs only M, not S. With W 79, M 10 and S 20, C is 69 / 20 + 1 = 4; a
        // request for 5 would need 10 + 80 = 90 and is cut to 4.
        if (C == 0 || W < M + S * (C - 1))
            C = (W - M) / S + 1;
    }
    // Limits the gap after the widest entry to cs_spread - 1 blanks: with M 10 and a spread of 3,
    // S is at most 12.
    if (cfg.cs_spread != 0 && M + cfg.cs_spread - 1 < S)
        S = M + cfg.cs_spread - 1;
}

bool compProc(std::string_view a, std::string_view b)
{
    // string_view compares chars as unsigned bytes, which agrees with the unsigned numbers in
    // sort_key_t.
    return a < b;
}

namespace {

// An entry with its first sixteen bytes as two numbers whose order is their
// byte order: most comparisons end on the numbers, without touching the text.
struct sort_key_t {
    std::uint64_t sk_head[2];
    std::string_view sk_text;
};
constexpr std::size_t sort_head_bytes = sizeof(sort_key_t::sk_head);

// Eight bytes of text from `offset` as a big-endian number, NUL-padded
// (NUL is the smallest byte, so a shorter text still orders first).
std::uint64_t head_at(std::string_view text, std::size_t offset)
{
    // "ab" becomes 0x6162000000000000, so comparing two numbers compares the first differing byte.
    std::uint64_t head = 0;
    for (std::size_t i = offset; i < offset + 8; ++i)
        head = head << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return head;
}

bool key_less(const sort_key_t& a, const sort_key_t& b)
{
    if (a.sk_head[0] != b.sk_head[0])
        return a.sk_head[0] < b.sk_head[0];
    if (a.sk_head[1] != b.sk_head[1])
        return a.sk_head[1] < b.sk_head[1];
    // Equal heads of texts that fill them are equal bytes; padding is not.
    bool filled = a.sk_text.size() >= sort_head_bytes && b.sk_text.size() >= sort_head_bytes;
    // "ab" and "ab" followed by a NUL have equal heads, so short texts are compared from the start
    // and the shorter comes first. Skipping the head there would also make substr throw.
    std::size_t known = filled ? sort_head_bytes : 0;
    return compProc(a.sk_text.substr(known), b.sk_text.substr(known));
}

} // namespace

void sort_entries(col_state_t& st)
{
    std::vector<sort_key_t> keys;
    reserve_or_die(keys, st.papzLines.size());
    for (std::string_view entry : st.papzLines)
        keys.push_back({{head_at(entry, 0), head_at(entry, 8)}, entry});
    // std::sort may reorder equal keys, but those have identical bytes, so the output is the same.
    // Only views move; the texts stay in the arena.
    std::sort(keys.begin(), keys.end(), key_less);
    for (std::size_t i = 0; i < keys.size(); ++i)
        st.papzLines[i] = keys[i].sk_text;
}

void col_sink_t::drain()
{
    if (len_ != 0 && std::fwrite(buf_, 1, len_, fp_) != len_)
        fail();
    // The buffer is emptied even after a failed write, so output can go on; the error stays in
    // errno_ for flush.
    len_ = 0;
}

void col_sink_t::put(std::string_view text)
{
    // An empty view may hold a null pointer, which must not reach memcpy.
    if (text.empty())
        return;
    // Draining first keeps the bytes in order. Text as large as the whole buffer is then written
    // directly; anything smaller now fits.
    if (text.size() > sizeof buf_ - len_) {
        drain();
        if (text.size() >= sizeof buf_) {
            if (std::fwrite(text.data(), 1, text.size(), fp_) != text.size())
                fail();
            return;
        }
    }
    std::memcpy(buf_ + len_, text.data(), text.size());
    len_ += text.size();
}

void col_sink_t::put_blanks(std::size_t count)
{
    static constexpr char blanks[] = "                                                                ";
    constexpr std::size_t chunk = sizeof blanks - 1;
    for (; count > chunk; count -= chunk)
        put(std::string_view(blanks, chunk));
    put(std::string_view(blanks, count));
}

void col_sink_t::put_padded(std::string_view text, long width)
{
    put(text);
    if (width > long(text.size()))
        put_blanks(std::size_t(width) - text.size());
}

bool col_sink_t::flush()
{
    drain();
    // ferror also catches a failure that the stream recorded earlier. fail keeps only the first
    // error number.
    if (std::fflush(fp_) != 0 || std::ferror(fp_))
        fail();
    return errno_ == 0;
}

void writeRows(const col_settings_t& cfg, col_state_t& st, col_sink_t& out)
{
    trim_last_separation(cfg, st);
    bool prefixed = st.pzFirstPfx.has_value();
    if (prefixed)
        out.put(*st.pzFirstPfx);

    // Needs at least one entry, or the subtraction wraps. The last entry stays out of the loop
    // because it takes no padding and ends with cs_ending instead of the line separation.
    const std::size_t last = st.papzLines.size() - 1;
    long position = 0;
    for (std::size_t i = 0; i < last; ++i) {
        // With three columns, two entries are padded and the third ends the line unpadded. Another
        // entry always follows inside the loop, so the new prefix is never left without text.
        if (++position < st.columnCt) {
            out.put_padded(st.papzLines[i], st.columnSz);
            continue;
        }
        out.put(st.papzLines[i]);
        end_line(cfg, out);
        if (prefixed)
            out.put(st.pzLinePfx);
        position = 0;
    }
    out.put(st.papzLines[last]);
    end_last_line(cfg, out);
}

void writeColumns(const col_settings_t& cfg, col_state_t& st, col_sink_t& out)
{
    if (st.columnCt == 1) {
        writeRows(cfg, st, out);
        return;
    }
    const std::size_t n = st.papzLines.size();
    long pad = st.columnSz;
    std::size_t rows = 0;
    // Drops columns until the last one holds an entry. Five entries in 4 columns need 2 rows, but
    // three columns already hold 6, so C becomes 3, where 2 * 2 = 4 leaves one for the last. At
    // one column the test always passes.
    for (;;) {
        std::size_t cols = std::size_t(st.columnCt);
        rows = (n + cols - 1) / cols;
        if ((cols - 1) * rows < n)
            break;
        --st.columnCt;
        pad = st.maxEntryWidth;
    }

    const std::size_t cols = std::size_t(st.columnCt);
    // Only this many rows reach the last column. For five entries in 3 columns it is 5 - 4 = 1:
    // row 0 has three entries, row 1 has two.
    const std::size_t full_rows = n - (cols - 1) * rows;
    for (std::size_t row = 0; row < rows; ++row) {
        std::size_t in_row = row < full_rows ? cols : cols - 1;
        out.put(st.pzLinePfx);
        for (std::size_t col = 0; col + 1 < in_row; ++col)
            out.put_padded(st.papzLines[col * rows + row], pad);
        std::string_view last = st.papzLines[(in_row - 1) * rows + row];
        if (row + 1 < rows) {
            out.put(last);
            end_line(cfg, out);
        } else {
            // The entry printed last need not be the last one stored: with five entries in 3
            // columns it is index 3. So the separation is cut here and not by
            // trim_last_separation.
            out.put(without_separation(cfg, last));
            end_last_line(cfg, out);
        }
    }
}

namespace {

// Fills words into lines of at most W columns.
class fill_writer_t {
public:
    fill_writer_t(const col_settings_t& cfg, const col_state_t& st, col_sink_t& out)
        : cfg_(cfg), st_(st), out_(out)
    {}

    void entry(std::string_view text)
    {
        std::size_t start = 0;
        while (start < text.size() && col_is_white(text[start]))
            ++start;
        // An entry of white space alone, or an empty one, separates paragraphs.
        if (start == text.size()) {
            paragraph_break();
            return;
        }
        // A negative col_ means that a paragraph break ended the last line and the next has no
        // prefix yet. The prefix waits for a word, so blank lines carry none.
        if (col_ < 0) {
            out_.put(st_.pzLinePfx);
            col_ = 0;
        }
        while (start < text.size()) {
            std::size_t stop = start;
            while (stop < text.size() && !col_is_white(text[stop]))
                ++stop;
            col_ = emitWord(text.substr(start, stop - start), col_);
            while (stop < text.size() && col_is_white(text[stop]))
                ++stop;
            start = stop;
        }
    }

private:
    void paragraph_break()
    {
        // Sorting takes blank entries away from the paragraphs they divided, so they are ignored.
        if (cfg_.cs_sort)
            return;
        // The first call ends a line that holds words, the second makes the blank line. After
        // another break only the second is needed.
        if (col_ > 0)
            end_line(cfg_, out_);
        end_line(cfg_, out_);
        col_ = -2;
    }

    long emitWord(std::string_view word, long col)
    {
        const long len = long(word.size());
        if (col > 0) {
            if (len < st_.lineWidth - col) {
                long blanks = ended_with_period_ ? 2 : 1;
                out_.put_blanks(std::size_t(blanks));
                col += blanks;
            } else {
                // A word too long for any line is not split; it goes out whole at the start of a
                // line.
                end_line(cfg_, out_);
                out_.put(st_.pzLinePfx);
                col = 0;
            }
        }
        out_.put(word);
        // The flag outlasts the entry, so a sentence that ends one input line is also followed by
        // two blanks when the next word joins it. The word is never empty, as back() requires.
        ended_with_period_ = word.back() == '.';
        return col + len;
    }

    const col_settings_t& cfg_;
    const col_state_t& st_;
    col_sink_t& out_;
    // Columns used behind the prefix; 0 at the start because writeFill has already put the first
    // prefix, if there is one.
    long col_ = 0;
    bool ended_with_period_ = false;
};

} // namespace

void writeFill(const col_settings_t& cfg, col_state_t& st, col_sink_t& out)
{
    trim_last_separation(cfg, st);
    if (st.pzFirstPfx)
        out.put(*st.pzFirstPfx);
    fill_writer_t writer(cfg, st, out);
    for (std::string_view entry : st.papzLines)
        writer.entry(entry);
    end_last_line(cfg, out);
}

void write_entries(const col_settings_t& cfg, col_state_t& st, col_sink_t& out)
{
    if (cfg.cs_by_columns)
        writeColumns(cfg, st, out);
    else if (cfg.cs_fill)
        writeFill(cfg, st, out);
    else
        writeRows(cfg, st, out);
}

read_status_t lay_out(const col_settings_t& cfg, col_state_t& st, std::FILE* in, col_sink_t& out)
{
    read_status_t got = read_entries(cfg, st, in);
    if (got != read_status_t::READ_OK)
        return got;
    // The shape depends on the widest entry, so it waits for the whole input. Sorting must come
    // before writing, since the writers cut the separation from the entry that ends up last.
    settle_layout(cfg, st);
    if (cfg.cs_sort)
        sort_entries(st);
    write_entries(cfg, st, out);
    return got;
}
