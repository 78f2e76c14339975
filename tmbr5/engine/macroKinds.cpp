// The table of macro kinds, one row per code: the handler that runs a
// macro, the loader that stores it and the unloader that releases what the
// loader kept; and the handlers of plain text, unknown names and codes that
// must not occur. The template layer gets the loaders and unloaders from
// here before main runs (set_macro_kinds).
#include "engine/macroKinds.h"

#include <cstring>

#include "output/outFiles.h"
#include "run/tembrel.h"
#include "snv.h"
#include "template/tpLoad.h"

namespace {

struct mac_procs_t {
    hdlr_proc_p_t hdlr;
    load_proc_p_t load;
    unload_proc_p_t unload;
};

constexpr mac_procs_t MISPLACED = {mFunc_Bogus, mLoad_Bogus, nullptr};

// One row per code; each macro kind's file changes only its own row.
constexpr std::array<mac_procs_t, FUNC_CT> mac_procs = {{
    /* BOGUS    */ MISPLACED,
    /* BREAK    */ {mFunc_Break, mLoad_Leave, nullptr},
    /* CASE     */ {mFunc_Case, mLoad_Case, nullptr},
    /* COMMENT  */ {mFunc_Bogus, mLoad_Comment, nullptr},
    /* CONTINUE */ {mFunc_Break, mLoad_Leave, nullptr},
    /* DEBUG    */ {mFunc_Debug, mLoad_Debug, nullptr},
    /* DEFINE   */ {mFunc_Define, mLoad_Define, mUnload_Define},
    /* ELIF     */ MISPLACED,
    /* ELSE     */ MISPLACED,
    /* ENDDEF   */ MISPLACED,
    /* ENDFOR   */ MISPLACED,
    /* ENDIF    */ MISPLACED,
    /* ENDWHILE */ MISPLACED,
    /* ESAC     */ MISPLACED,
    /* EXPR     */ {mFunc_Expr, mLoad_Expr, mUnload_Expr},
    /* FOR      */ {mFunc_For, mLoad_For, mUnload_For},
    /* IF       */ {mFunc_If, mLoad_If, nullptr},
    /* INCLUDE  */ {mFunc_Include, mLoad_Expr, nullptr},
    /* INVOKE   */ {mFunc_Invoke, mLoad_Unknown, mUnload_Define},
    /* RETURN   */ {mFunc_Return, mLoad_Leave, nullptr},
    /* SELECT   */ {mFunc_Bogus, mLoad_Bogus, mUnload_Select},
    /* TEXT     */ {mFunc_Text, mLoad_Unknown, nullptr},
    /* UNKNOWN  */ {mFunc_Unknown, mLoad_Unknown, nullptr},
    /* WHILE    */ {mFunc_While, mLoad_While, nullptr},
}};

template <typename T>
constexpr std::array<T, FUNC_CT> proc_column(T mac_procs_t::*field)
{
    std::array<T, FUNC_CT> col{};
    for (int code = 0; code < FUNC_CT; ++code)
        col[code] = mac_procs[code].*field;
    return col;
}

}  // namespace

constinit const std::array<hdlr_proc_p_t, FUNC_CT> macro_handlers = proc_column(&mac_procs_t::hdlr);
constinit const load_proc_table_t base_load_table = proc_column(&mac_procs_t::load);
constinit const unload_proc_table_t unload_procs =
    proc_column(&mac_procs_t::unload);

namespace {

// Before main: templates may be loaded from the first option on.
[[maybe_unused]] const bool kinds_registered = (set_macro_kinds(base_load_table, unload_procs), true);

}  // namespace

// ------------------------------------------------------------ handlers

macro_t *mFunc_Text(templ_t *tpl, macro_t *mac)
{
    out_write(tpl_str(tpl, mac->md_txt_off), mac->md_res);
    return mac + 1;
}

namespace {

void trace_remap(templ_t *tpl, macro_t *mac, const char *as)
{
    snv_fprintf(trace_fp, "remapped to '%s' (%2X) in %s at line %d\n", as, mac->md_code,
            tpl->td_file, mac->md_line);
}

// The kind of an expression written after an unknown name.
uintptr_t text_expr_kind(char *text)
{
    switch (*text) {
    case '"':
    case '\'':
        span_quote(text);
        return 3;
    case '(':
    case ';':
        return 1;
    case '`':
        span_quote(text);
        return 2;
    default:
        return 3;
    }
}

}  // namespace

macro_t *mFunc_Unknown(templ_t *tpl, macro_t *mac)
{
    const char *name = tpl_str(tpl, mac->md_name_off);
    bool trace = tracing(TRACE_EVERYTHING);
    if (templ_t *named = find_tpl(name)) {
        if (trace)
            trace_remap(tpl, mac, "Invoke");
        mac->md_code = FTYP_DEFINE;
        mac->md_pvt = named;
        return macro_handlers[FTYP_DEFINE](tpl, mac);
    }
    if (trace) {
        trace_remap(tpl, mac, "Expr");
        snv_fprintf(trace_fp, "\tbased on %s\n", name);
    }
    mac->md_code = FTYP_EXPR;
    mac->md_res = 0;
    if (mac->md_txt_off != 0) {
        char *text = tpl->td_text + mac->md_txt_off;
        mac->md_res = text_expr_kind(text);
        if (trace)
            snv_fprintf(trace_fp, "\tcode %lX -- %s\n", static_cast<unsigned long>(mac->md_res), text);
    }
    return macro_handlers[FTYP_EXPR](tpl, mac);
}

macro_t *mFunc_Bogus(templ_t *tpl, macro_t *mac)
{
    current_tpl = tpl;
    cur_macro = mac;
    const char *name = (mac->md_code >= 0 && mac->md_code < FUNC_CT) ? tb_fun_names[mac->md_code]
                                                                      : "? Say, what ?";
    tb_abend_at(aprf_str("%d (%s) is an unknown macro function, or has no handler",
                         static_cast<int>(mac->md_code), name));
}
