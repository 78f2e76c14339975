// Template body parsing: one pass over the source with plain substring
// searches for the markers; texts are copied once into the text area.
#include "template/tpParse.h"

#include <cstring>

#include "run/tembrel.h"
#include "snv.h"
#include "tb-char-map.h"
#include "template/loadPseudo.h"

namespace {

int count_newlines(const char *from, const char *to)
{
    int count = 0;
    while ((from = static_cast<const char *>(std::memchr(from, '\n', to - from))) != nullptr) {
        ++count;
        ++from;
    }
    return count;
}

bool backslash_belongs_to_end() { return end_mac_mark[0] != '\\'; }

// The first `mark` of `len` bytes wholly inside [p, end), or null.
const char *find_mark_before(const char *p, const char *end, const char *mark, size_t len)
{
    while ((p = static_cast<const char *>(std::memchr(p, mark[0], end - p))) != nullptr) {
        if (static_cast<size_t>(end - p) >= len && std::memcmp(p, mark, len) == 0)
            return p;
        ++p;
    }
    return nullptr;
}

// Source read into the record itself (a template file as loaded) rather
// than parsed from elsewhere (a DEFINE body into its own record).
bool inside_record(const templ_t *tpl, const char *src)
{
    auto at = reinterpret_cast<uintptr_t>(src);
    auto base = reinterpret_cast<uintptr_t>(tpl);
    return at > base && at - base < tpl->td_size;
}

// The offset of a plain text: one inside the record stays where it is,
// ended in place on the first byte of the marker after it.
uintptr_t keep_text(templ_t *tpl, const char *text, const char *text_end)
{
    if (!inside_record(tpl, text))
        return tpl_store_text(tpl, text, text_end - text);
    *const_cast<char *>(text_end) = '\0';
    return static_cast<uintptr_t>(text - tpl->td_text);
}

// Text before the next start marker becomes a TEXT macro in *mac. Returns
// the start marker, or null when none is left.
const char *find_mac_start(const char *scan, macro_t **mac, templ_t *tpl)
{
    const char *mark = find_mark(scan, st_mac_mark, st_mac_len);
    const char *text_end = mark != nullptr ? mark : scan + std::strlen(scan);
    if (text_end > scan) {
        macro_t *text = *mac;
        text->md_code = FTYP_TEXT;
        text->md_line = tpl_line;
        tpl_line += count_newlines(scan, text_end);
        text->md_txt_off = keep_text(tpl, scan, text_end);
        // Its length, so that output need not measure it again.
        text->md_res = static_cast<uintptr_t>(text_end - scan);
        ++*mac;
    }
    return mark;
}

// Classify the macro whose content starts at *pos (right after the start
// marker) into `mac` and find its end. *pos is left after the keyword or
// name.
const char *find_mac_end(const char **pos, macro_t *mac)
{
    const char *p = *pos;
    for (;;) {
        p = spn_tb_char_map_chars(p, TB_CLS_WHITESPACE_NO_NEWLINE);
        if (*p != '\n')
            break;
        ++tpl_line;
        ++p;
    }
    const char *begin = p;
    *pos = p;
    mac->md_code = func_code(pos);
    mac->md_line = tpl_line;
    p = *pos;

    const char *end = find_mark(p, end_mac_mark, end_mac_len);
    if (end == nullptr)
        tb_abend_at("macro has no end");
    if (end == begin) {
        // Only white space between the markers.
        mac->md_code = FTYP_COMMENT;
        snv_fprintf(trace_fp, "WARNING: empty macro in %s line %d\n", current_tpl->td_file,
                tpl_line);
        *pos = end;
        return end;
    }
    if (end > p && end[-1] == '\\' && backslash_belongs_to_end())
        --end;
    if (find_mark_before(p, end, st_mac_mark, st_mac_len) != nullptr)
        tb_abend_at("macros cannot nest");
    return end;
}

// Where the scan goes on after a macro ending at `end`: past the end
// marker; after "\" and the end marker, also past blanks and one newline.
const char *after_macro(const char *end)
{
    if (*end != '\\' || !backslash_belongs_to_end())
        return end + end_mac_len;
    const char *p = spn_tb_char_map_chars(end + 1 + end_mac_len, TB_CLS_WHITESPACE_NO_NEWLINE);
    if (*p == '\n') {
        ++tpl_line;
        ++p;
    }
    return p;
}

// Find the next macro, storing the text before it. The macro takes the slot
// *mac; its argument (if any) is left in md_txt_off / md_res for its loader.
bool find_macro(templ_t *tpl, macro_t **mac, const char **scan)
{
    const char *mark = find_mac_start(*scan, mac, tpl);
    if (mark == nullptr)
        return false;
    macro_t *slot = *mac;
    cur_macro = slot;
    const char *content = mark + st_mac_len;
    const char *end = find_mac_end(&content, slot);
    tpl_line += count_newlines(content, end);

    const char *arg = spn_tb_char_map_chars(content, TB_CLS_WHITESPACE);
    if (arg < end) {
        const char *arg_end = end;
        while (arg_end > arg && tb_char_in_class(arg_end[-1], TB_CLS_WHITESPACE))
            --arg_end;
        slot->md_txt_off = reinterpret_cast<uintptr_t>(arg);
        slot->md_res = static_cast<uintptr_t>(arg_end - arg);
    } else {
        slot->md_txt_off = 0;
        slot->md_res = 0;
    }
    *scan = after_macro(end);
    return true;
}

}  // namespace

const char *find_mark(const char *text, const char *mark, size_t len)
{
    while ((text = std::strchr(text, mark[0])) != nullptr) {
        size_t i = 1;
        while (i < len && text[i] == mark[i])
            ++i;
        if (i == len)
            return text;
        ++text;
    }
    return nullptr;
}

macro_t *parse_tpl(macro_t *mac, const char **scan)
{
    templ_t *tpl = current_tpl;
    while (find_macro(tpl, &mac, scan)) {
        macro_t *next = (*load_proc_table)[fun_table_index(mac->md_code)](tpl, mac, scan);
        if (next == nullptr)
            return mac;
        mac = next;
    }
    *scan = nullptr;
    return mac;
}

macro_t *mLoad_Ending(templ_t *, macro_t *mac, const char **)
{
    std::memset(mac, 0, sizeof *mac);
    return nullptr;
}
