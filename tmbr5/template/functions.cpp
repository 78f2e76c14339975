// Macro function codes: their names, the keyword table, the loader table in
// force, and the loaders of plain text, comments, unknown names and codes
// that must not occur.
#include "template/functions.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "carvex.h"
#include "defs/defFind.h"
#include "run/position.h"
#include "run/tembrel.h"
#include "tb-char-map.h"

const tlib_mark_t magic_marker = {{'T', 'B', 'L', 'B'}, 1, 0xF1DE};

templ_t *named_tpls = nullptr;
templ_t *current_tpl = nullptr;
macro_t *cur_macro = nullptr;

// Entries stand in the order of the mac_func_t values, since the code itself is the index. A code
// added to the enum needs its name at the same place here; an entry left out shifts the later
// names and leaves a null pointer at the end.
const std::array<const char *, FUNC_CT> tb_fun_names = {
    "Bogus",  "BREAK",   "CASE",   "COMMENT",  "CONTINUE", "DEBUG", "DEFINE",  "ELIF",
    "ELSE",   "ENDDEF",  "ENDFOR", "ENDIF",    "ENDWHILE", "ESAC",  "EXPR",    "FOR",
    "IF",     "INCLUDE", "INVOKE", "RETURN",   "SELECT",   "Text",  "Unknown", "WHILE"};

const char *tb_fun_name(int code)
{
    if (code < 0)
        return "pseudo-macro";
    return tb_fun_names[fun_table_index(code)];
}

// Both parts are binary searched, so each must stay sorted: the 16 punctuation rows by byte value,
// then the words alphabetically. A new row also changes FN_NAME_TYPE_CT, and FN_NAME_FIRST_WORD if
// it is punctuation.
const std::array<fn_name_type_t, FN_NAME_TYPE_CT> fn_name_types = {{
    {1, "!", FTYP_SELECT},       {1, "\"", FTYP_EXPR},        {1, "#", FTYP_COMMENT},
    {1, "%", FTYP_EXPR},         {1, "'", FTYP_EXPR},         {1, "(", FTYP_EXPR},
    {1, "*", FTYP_SELECT},       {1, "+", FTYP_SELECT},       {1, "-", FTYP_EXPR},
    {1, ".", FTYP_EXPR},         {1, ";", FTYP_EXPR},         {1, "=", FTYP_SELECT},
    {1, "?", FTYP_EXPR},         {1, "`", FTYP_EXPR},         {1, "{", FTYP_EXPR},
    {1, "~", FTYP_SELECT},
    {5, "BREAK", FTYP_BREAK},    {4, "CASE", FTYP_CASE},      {8, "CONTINUE", FTYP_CONTINUE},
    {5, "DEBUG", FTYP_DEBUG},    {6, "DEFINE", FTYP_DEFINE},  {4, "ELIF", FTYP_ELIF},
    {4, "ELSE", FTYP_ELSE},      {6, "ENDDEF", FTYP_ENDDEF},  {6, "ENDFOR", FTYP_ENDFOR},
    {5, "ENDIF", FTYP_ENDIF},    {8, "ENDWHILE", FTYP_ENDWHILE}, {4, "ESAC", FTYP_ESAC},
    {3, "FOR", FTYP_FOR},        {2, "IF", FTYP_IF},          {7, "INCLUDE", FTYP_INCLUDE},
    {6, "INVOKE", FTYP_INVOKE},  {6, "RETURN", FTYP_RETURN},  {5, "WHILE", FTYP_WHILE},
}};

// ------------------------------------------------------ procedure tables

uintptr_t tpl_store_text(templ_t *tpl, const char *src, size_t len)
{
    // Needs len + 2 free bytes at td_scan. With td_scan at offset 10 and len 3, the text fills 10
    // to 12, the NULs go to 13 and 14, td_scan moves to 14 and the result is 10.
    char *dest = tpl->td_scan;
    std::memcpy(dest, src, len);
    dest[len] = '\0';
    dest[len + 1] = '\0';
    tpl->td_scan = dest + len + 1;
    return static_cast<uintptr_t>(dest - tpl->td_text);
}

const load_proc_table_t *load_proc_table = nullptr;
const load_proc_table_t *kind_loaders = nullptr;
const unload_proc_table_t *kind_unloaders = nullptr;

namespace {

bool template_position(tb_template_position_t *pos)
{
    if (current_tpl == nullptr)
        return false;
    *pos = {current_tpl->td_file, cur_macro != nullptr, cur_macro != nullptr ? cur_macro->md_line : 0};
    return true;
}

// Before main: fatal errors name the template from the first load on.
[[maybe_unused]] const bool position_registered = (set_template_position_source(template_position), true);

}  // namespace

void set_macro_kinds(const load_proc_table_t &loaders, const unload_proc_table_t &unloaders)
{
    // Only the addresses are kept, so both tables must live as long as templates are loaded and
    // released.
    load_proc_table = kind_loaders = &loaders;
    kind_unloaders = &unloaders;
}

// ------------------------------------------------------- keyword lookup

namespace {

mac_func_t punctuation_code(char ch)
{
    auto first = fn_name_types.begin();
    auto last = first + FN_NAME_FIRST_WORD;
    auto row = std::lower_bound(first, last, ch, [](const fn_name_type_t &r, char c) {
        return static_cast<unsigned char>(r.name[0]) < static_cast<unsigned char>(c);
    });
    // lower_bound gives the first row not below ch, which may be a different character; one
    // without a row, such as a comma, is bogus.
    return (row != last && row->name[0] == ch) ? row->code : FTYP_BOGUS;
}

// The keyword row the word at `text` equals, or null.
const fn_name_type_t *keyword_row(const char *text)
{
    int lo = FN_NAME_FIRST_WORD;
    int hi = FN_NAME_TYPE_CT - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const fn_name_type_t &row = fn_name_types[mid];
        // Only name_len characters are compared, so a longer word such as FORMAT also matches FOR;
        // func_code rejects that case. For IF the search probes row 24 (ENDFOR), then row 29.
        int cmp = option_strneqvcmp(text, row.name, row.name_len);
        if (cmp == 0)
            return &row;
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// Copy the name at *scan into the text area as cur_macro's name.
mac_func_t store_unknown_name(const char **scan)
{
    templ_t *tpl = current_tpl;
    const char *name = *scan;
    const char *end = spn_tb_char_map_chars(name, TB_CLS_DEF_NAME);
    // A single closing colon is not part of the name: "foo:" is stored as "foo" and the scan stops
    // at the colon.
    if (end[-1] == ':')
        --end;
    cur_macro->md_name_off = tpl_store_text(tpl, name, end - name);
    *scan = end;
    return FTYP_UNKNOWN;
}

}  // namespace

mac_func_t func_code(const char **scan)
{
    const char *text = *scan;
    // The scan pointer stays on the punctuation character here, unlike for keywords and names,
    // which are stepped over.
    if (tb_char_in_class(*text, TB_CLS_PUNCTUATION))
        return punctuation_code(*text);
    if (!tb_char_in_class(*text, TB_CLS_IDENT_START))
        return FTYP_BOGUS;
    const fn_name_type_t *row = keyword_row(text);
    // A keyword counts only when no identifier character follows it; otherwise the whole word is
    // an unknown name.
    if (row == nullptr || tb_char_in_class(text[row->name_len], TB_CLS_IDENT))
        return store_unknown_name(scan);
    *scan = text + row->name_len;
    return row->code;
}

// ------------------------------------------------------------- loaders

namespace {

macro_t *without_text(macro_t *mac)
{
    mac->md_txt_off = 0;
    mac->md_res = 0;
    // The slot is kept and the next one returned, so a macro without text still exists in the
    // template.
    return mac + 1;
}

// Step over leading ";" comment lines; false when nothing else is left.
bool skip_comment_lines(const char **src, size_t *len)
{
    const char *p = *src;
    const char *end = p + *len;
    while (p < end && *p == ';') {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', end - p));
        // The last comment runs to the end of the text, so nothing is left to store.
        if (nl == nullptr)
            return false;
        p = nl;
        // Starts on the newline itself and also takes blank lines and indentation, so the outer
        // loop sees the next real character. "; note\n  text" goes from 13 characters to the 4 of
        // "text".
        while (p < end && tb_char_in_class(*p, TB_CLS_WHITESPACE))
            ++p;
    }
    *src = p;
    *len = end - p;
    return p < end;
}

// A name followed by ".member" or "[index]": the whole run becomes one
// canonical name; what follows it is the macro's text.
bool fold_compound_name(templ_t *tpl, macro_t *mac, const char **src, size_t *len)
{
    char *name = tpl->td_text + mac->md_name_off;
    const char *start = *src;
    // Walks back in the source over the gap and then the name, so that canonical_name reads the
    // compound from its beginning. For "foo .bar" the text starts at the dot, and start moves back
    // 4 to the "f".
    while (tb_char_in_class(start[-1], TB_CLS_WHITESPACE))
        --start;
    start -= std::strlen(name);
    size_t run = *len + (*src - start);
    size_t left = canonical_name(name, start, run);
    if (left > run)
        tb_abend_at("Invalid definition name");
    // The canonical name overwrites the short one in place, so the free position is set again from
    // its new length. This relies on the name being the last thing stored in the text area.
    tpl->td_scan = name + std::strlen(name) + 1;
    *src = start + run - left;
    *len = left;
    return left > 0;
}

}  // namespace

macro_t *mLoad_Unknown(templ_t *tpl, macro_t *mac, const char **)
{
    // Until the text is stored, md_txt_off holds a source address, not an offset.
    const char *src = reinterpret_cast<const char *>(mac->md_txt_off);
    size_t len = mac->md_res;
    if (len == 0)
        return without_text(mac);
    if (*src == ';' && !skip_comment_lines(&src, &len))
        return without_text(mac);
    // Without a stored name there is nothing to fold, and a leading dot or bracket remains
    // ordinary text.
    if ((*src == '.' || *src == '[') && mac->md_name_off != 0 &&
        !fold_compound_name(tpl, mac, &src, &len))
        return without_text(mac);
    mac->md_txt_off = tpl_store_text(tpl, src, len);
    mac->md_res = 0;
    return mac + 1;
}

macro_t *mLoad_Comment(templ_t *, macro_t *mac, const char **)
{
    // Returning the same slot lets the next macro overwrite it; clearing it first keeps the
    // comment's code, line and source address from leaking into that macro.
    std::memset(mac, 0, sizeof *mac);
    return mac;
}

macro_t *mLoad_Bogus(templ_t *tpl, macro_t *mac, const char **)
{
    // Codes beyond the table, such as selection clauses, are reported as Bogus here, not as
    // SELECT.
    const char *name = tb_fun_names[mac->md_code < FUNC_CT ? mac->md_code : FTYP_BOGUS];
    std::string arg;
    if (mac->md_res > 0) {
        const char *src = reinterpret_cast<const char *>(mac->md_txt_off);
        arg = ":  ";
        arg.append(src, strnlen(src, 60));
    }
    tb_abend_at(aprf_str("Unknown macro or invalid context in %s line %d:\n\t%s%s", tpl->td_file,
                         mac->md_line, name, arg.c_str()));
}
