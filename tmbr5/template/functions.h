// Template records, macro function codes, the macro keyword table, the
// loader table in force and the template being loaded or run.
//
// A loaded template is one allocation: the templ_t header, its macro array
// and a text area. Every name and text a macro refers to is an offset into
// that text area; offset 0 is the empty text.
//
// The area is sized for what loaders store: for each macro, at most the
// bytes of its own source text plus four terminators, written at td_scan.
// The record moves when it is shrunk after loading, so md_pvt never points
// into it.
//
// Layer: template, above defs. It owns the template records and codes
// (template/functions.h), loading a file into a record (template/tpLoad.h),
// the header (template/loadPseudo.h) and cutting the body into macros
// (template/tpParse.h). The loaders of the macro kinds come from the engine
// (set_macro_kinds). It uses defs/ (canonical names), shell/ (the "#!"
// line), guile/ (Scheme in the header), output/ (the suffixes to produce)
// and run/.
#ifndef TMBR5_FUNCTIONS_H
#define TMBR5_FUNCTIONS_H

#include <array>
#include <cstddef>
#include <cstdint>

// ------------------------------------------------------------------ records

struct tlib_mark_t {
    char tlm_magic[4];       // "TBLB"
    uint16_t tlm_revision;   // 1
    uint16_t tlm_cksum;      // 0xF1DE
};
extern const tlib_mark_t magic_marker;

enum mac_func_t : int {
    FTYP_BOGUS = 0,
    FTYP_BREAK,
    FTYP_CASE,
    FTYP_COMMENT,
    FTYP_CONTINUE,
    FTYP_DEBUG,
    FTYP_DEFINE,
    FTYP_ELIF,
    FTYP_ELSE,
    FTYP_ENDDEF,
    FTYP_ENDFOR,
    FTYP_ENDIF,
    FTYP_ENDWHILE,
    FTYP_ESAC,
    FTYP_EXPR,
    FTYP_FOR,
    FTYP_IF,
    FTYP_INCLUDE,
    FTYP_INVOKE,
    FTYP_RETURN,
    FTYP_SELECT,
    FTYP_TEXT,
    FTYP_UNKNOWN,
    FTYP_WHILE,
    FUNC_CT,

    // Selection clauses of a CASE block carry their comparison kind.
    FTYP_SELECT_COMPARE_FULL = 0x8000,
    FTYP_SELECT_COMPARE_SKP_START = 0x8001,
    FTYP_SELECT_COMPARE_SKP_END = 0x8002,
    FTYP_SELECT_COMPARE = 0x8003,
    FTYP_SELECT_EQUIVALENT_FULL = 0x8004,
    FTYP_SELECT_EQUIVALENT_SKP_START = 0x8005,
    FTYP_SELECT_EQUIVALENT_SKP_END = 0x8006,
    FTYP_SELECT_EQUIVALENT = 0x8007,
    FTYP_SELECT_MATCH_FULL = 0x8008,
    FTYP_SELECT_MATCH_SKP_START = 0x8009,
    FTYP_SELECT_MATCH_SKP_END = 0x800A,
    FTYP_SELECT_MATCH = 0x800B,
    FTYP_SELECT_EQV_MATCH_FULL = 0x800C,
    FTYP_SELECT_EQV_MATCH_SKP_START = 0x800D,
    FTYP_SELECT_EQV_MATCH_SKP_END = 0x800E,
    FTYP_SELECT_EQV_MATCH = 0x800F,
    FTYP_SELECT_MATCH_ANYTHING = 0x801C,
    FTYP_SELECT_MATCH_EXISTENCE = 0x801D,
    FTYP_SELECT_MATCH_NONEXISTENCE = 0x801E
};

struct macro_t {
    mac_func_t md_code;
    int md_line;
    int md_end_idx;        // block macros: index of the first macro after the block
    int md_sib_idx;        // block clauses: index of the next clause or the end
    uintptr_t md_name_off; // name offset in the text area; 0 = none
    // Text offset in the text area; 0 = none. While the macro is loading, the
    // address of its argument text in the template source.
    uintptr_t md_txt_off;
    // While loading, the argument length; afterwards a code-specific value
    // (for a text, its length).
    uintptr_t md_res;
    void *md_pvt;          // private data, released by the code's unloader
};

struct templ_t {
    tlib_mark_t td_magic;
    size_t td_size;        // bytes of the whole record
    // Loading: next free byte of the text area; null once loaded. A named
    // template (DEFINE) links the next entry of named_tpls through it.
    char *td_scan;
    int td_mac_ct;
    const char *td_file;   // separately allocated
    char *td_name;         // in the text area
    char *td_text;         // base of the text area: the NUL ending td_name
    char td_start_mac[8];
    char td_end_mac[8];
    macro_t td_macros[];
};

// The text of a stored offset.
inline const char *tpl_str(const templ_t *tpl, uintptr_t off) { return tpl->td_text + off; }

// Copy `len` bytes of `src` into tpl's text area at td_scan, NUL-terminated
// and followed by a second NUL that the next copy overwrites. Returns the
// offset of the copy.
uintptr_t tpl_store_text(templ_t *tpl, const char *src, size_t len);

// ------------------------------------------------------------ loader tables

// Returns the next free macro slot, or null to end the body being parsed.
typedef macro_t *(load_proc_t)(templ_t *tpl, macro_t *mac, const char **scan);
typedef load_proc_t *load_proc_p_t;
typedef void (unload_proc_t)(macro_t *mac);
typedef unload_proc_t *unload_proc_p_t;

typedef std::array<load_proc_p_t, FUNC_CT> load_proc_table_t;
typedef std::array<unload_proc_p_t, FUNC_CT> unload_proc_table_t;

// The loader table in force. A block loader installs its own table (a copy
// of the base table with its clause and end keywords changed) for the
// duration of its body and puts the previous one back.
extern const load_proc_table_t *load_proc_table;

// The base loader table of the macro kinds, the one every block's own table
// starts from, and the unloader of each code (null: nothing to release).
extern const load_proc_table_t *kind_loaders;
extern const unload_proc_table_t *kind_unloaders;

// The macro kinds are built in the engine (engine/macroKinds.cpp): it hands
// their base loader table and their unloaders to this layer before main
// runs, and the base table becomes the table in force.
void set_macro_kinds(const load_proc_table_t &loaders, const unload_proc_table_t &unloaders);

// Names of the codes for messages and traces, indexed by code.
extern const std::array<const char *, FUNC_CT> tb_fun_names;
// The name of any code: codes of FUNC_CT or more (the selection clauses)
// are named as SELECT.
const char *tb_fun_name(int code);

// A code as a table index: FUNC_CT or more (and negative) counts as SELECT.
inline int fun_table_index(int code)
{
    return (code >= 0 && code < FUNC_CT) ? code : FTYP_SELECT;
}

// ------------------------------------------------------- macro keywords

struct fn_name_type_t {
    int name_len;
    const char *name;
    mac_func_t code;
};
constexpr int FN_NAME_TYPE_CT = 34;
constexpr int FN_NAME_FIRST_WORD = 16;  // rows before this are punctuation
extern const std::array<fn_name_type_t, FN_NAME_TYPE_CT> fn_name_types;

// Classify the macro whose first character is at *scan (after the start
// marker and any white space) for cur_macro of current_tpl. A keyword is
// stepped over; an unknown name is copied into the text area at td_scan,
// recorded in md_name_off and stepped over.
mac_func_t func_code(const char **scan);

// Named templates made by DEFINE, newest first, linked through td_scan.
extern templ_t *named_tpls;

extern templ_t *current_tpl;  // template being loaded or walked
extern macro_t *cur_macro;    // macro being loaded or run

// -------------------------------------------- loaders of this file

// Store the argument text of mac (source address in md_txt_off, length in
// md_res) in the text area, dropping leading ";" comment lines and folding a
// compound name ("name.member", "name[3]") into md_name_off.
load_proc_t mLoad_Unknown;
load_proc_t mLoad_Comment;   // leaves nothing: the slot is reused
load_proc_t mLoad_Bogus;     // a macro in a place it may not stand

#endif
