// IF / ELIF / ELSE and WHILE: loading their clauses, the truth of a
// condition, running them; `set-writable`.
#include "engine/funcIf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "carvex.h"
#include "engine/blockLoad.h"
#include "engine/funcEval.h"
#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "guile/scmProc.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "tb-char-map.h"
#include "template/tpParse.h"

namespace {

// The IF being loaded and its last clause; IFs nest, so each IF loader
// keeps the outer one's and puts it back.
struct if_stack {
    macro_t *if_mac;
    macro_t *last_clause;
};
if_stack current_if = {nullptr, nullptr};

const load_proc_table_t &if_table()
{
    static const load_proc_table_t table = derive_load_table(
        {{FTYP_ELIF, mLoad_Elif}, {FTYP_ELSE, mLoad_Else}, {FTYP_ENDIF, mLoad_Ending}});
    return table;
}

// After ELSE only ENDIF may follow.
const load_proc_table_t &after_else_table()
{
    static const load_proc_table_t table = derive_load_table({{FTYP_ENDIF, mLoad_Ending}});
    return table;
}

const load_proc_table_t &while_table()
{
    static const load_proc_table_t table = derive_load_table({{FTYP_ENDWHILE, mLoad_Ending}});
    return table;
}

// A clause's previous clause now leads to it.
macro_t *chain_clause(templ_t *tpl, macro_t *mac)
{
    current_if.last_clause->md_sib_idx = index_of(tpl, mac);
    current_if.last_clause = mac;
    return mac + 1;
}

// What the traces show of a condition: its text, else its name.
const char *condition_text(const templ_t *tpl, const macro_t *mac)
{
    if (mac->md_code == FTYP_ELSE)
        return "ELSE clause";
    if (mac->md_txt_off != 0)
        return tpl_str(tpl, mac->md_txt_off);
    return tpl_str(tpl, mac->md_name_off);
}

bool all_zeros(const char *digits, const char *end)
{
    for (; digits < end; ++digits)
        if (*digits != '0')
            return false;
    return true;
}

}  // namespace

// ------------------------------------------------------------------- truth

bool text_is_true(const char *text)
{
    if (tb_char_in_class(*text, TB_CLS_DECIMAL_DIGIT))
        return !all_zeros(text, spn_tb_char_map_chars(text, TB_CLS_DECIMAL_DIGIT));
    switch (*text) {
    case '\0':
        return false;
    case '#':
        return text[1] != 'f' && text[1] != 'F';
    case 'f':
    case 'F': {
        size_t len = std::strlen(text);
        return option_strneqvcmp(text, "false", static_cast<int>(len < 5 ? len : 5)) != 0;
    }
    default:
        return true;
    }
}

int eval_true()
{
    int allocated = 0;
    const char *text = eval_mac_expr(&allocated);
    std::unique_ptr<char, decltype(&std::free)> owned(allocated ? const_cast<char *>(text) : nullptr,
                                                      &std::free);
    return text_is_true(text) ? 1 : 0;
}

// ----------------------------------------------------------------- loaders

macro_t *mLoad_If(templ_t *tpl, macro_t *mac, const char **scan)
{
    if (mac->md_res == 0)
        abend_at_macro(tpl, mac, "expressionless IF");
    value_scope<if_stack> clauses(current_if, {mac, mac});
    load_table_scope table(if_table());
    macro_t *first = mLoad_Expr(tpl, mac, scan);
    macro_t *slot = load_block_body(tpl, mac, first, scan, "ENDIF not found");
    current_if.last_clause->md_sib_idx = index_of(tpl, slot);
    mac->md_end_idx = index_of(tpl, slot);
    return slot;
}

macro_t *mLoad_Elif(templ_t *tpl, macro_t *mac, const char **scan)
{
    if (mac->md_res == 0)
        abend_at_macro(tpl, mac, "expressionless IF");
    mLoad_Expr(tpl, mac, scan);
    return chain_clause(tpl, mac);
}

macro_t *mLoad_Else(templ_t *tpl, macro_t *mac, const char **)
{
    // mLoad_If's table scope puts the IF table's predecessor back at ENDIF.
    load_proc_table = &after_else_table();
    mac->md_txt_off = 0;
    mac->md_res = 0;
    return chain_clause(tpl, mac);
}

macro_t *mLoad_While(templ_t *tpl, macro_t *mac, const char **scan)
{
    if (mac->md_res == 0)
        abend_at_macro(tpl, mac, "expressionless WHILE");
    load_table_scope table(while_table());
    macro_t *first = mLoad_Expr(tpl, mac, scan);
    macro_t *slot = load_block_body(tpl, mac, first, scan, "ENDWHILE not found");
    mac->md_end_idx = index_of(tpl, slot);
    mac->md_sib_idx = index_of(tpl, slot);
    return slot;
}

// ---------------------------------------------------------------- handlers

macro_t *mFunc_If(templ_t *tpl, macro_t *mac)
{
    macro_t *end = tpl->td_macros + mac->md_end_idx;
    macro_t *clause = mac;
    macro_t *tested = mac;
    for (; clause < end; clause = tpl->td_macros + clause->md_sib_idx) {
        current_tpl = tpl;
        cur_macro = clause;
        tested = clause;
        if (clause->md_code != FTYP_ELSE && !eval_true())
            continue;
        if (tracing(TRACE_BLOCK_MACROS)) {
            std::fprintf(trace_fp, "IF expression `%s' on line %d yielded true\n",
                         condition_text(tpl, clause), clause->md_line);
            trace_from(tpl, mac);
        }
        gen_block(tpl, clause + 1, tpl->td_macros + clause->md_sib_idx);
        return end;
    }
    if (tracing(TRACE_BLOCK_MACROS)) {
        std::fprintf(trace_fp, "IF `%s' macro selected no clause\n", condition_text(tpl, tested));
        trace_from(tpl, mac);
    }
    return end;
}

namespace {

// The loop limit catches a runaway WHILE as it does a FOR: at most the
// limit plus one bodies run, and -1 lifts it. Not an error.
bool while_limit_reached(templ_t *tpl, macro_t *mac, long count)
{
    long limit = opt_loop_limit();
    if (limit < 0 || count <= limit)
        return false;
    std::fprintf(trace_fp, "too many WHILE iterations in %s line %d\n", tpl->td_file, mac->md_line);
    std::fprintf(trace_fp, "\texiting WHILE %s:\n\tmore than %ld iterations\n", condition_text(tpl, mac),
                 limit);
    return true;
}

}  // namespace

// BREAK and CONTINUE act on the innermost FOR, so any jump pending after
// the body ends the WHILE and is left for the FOR (or RETURN's frame).
macro_t *mFunc_While(templ_t *tpl, macro_t *mac)
{
    macro_t *end = tpl->td_macros + mac->md_end_idx;
    if (tracing(TRACE_BLOCK_MACROS))
        std::fprintf(trace_fp, "WHILE `%s' loop in %s on line %d begins:\n", condition_text(tpl, mac),
                     tpl->td_file, mac->md_line);
    int count = 0;
    for (;;) {
        current_tpl = tpl;
        cur_macro = mac;
        if (!eval_true() || while_limit_reached(tpl, mac, count))
            break;
        ++count;
        gen_block(tpl, mac + 1, end);
        if (curr_ivk_info->ii_jump != LOOP_JMP_OKAY)
            break;
    }
    if (tracing(TRACE_BLOCK_MACROS)) {
        std::fprintf(trace_fp, "WHILE macro repeated %d times\n", count);
        trace_from(tpl, mac);
    }
    return end;
}

// ---------------------------------------------------------------- Scheme

SCM tb_scm_set_writable(SCM flag)
{
    if (opt_writable_by_user()) {
        tb_source_position_t pos = tb_current_position();
        std::fprintf(trace_fp,
                     "Warning: (set-writable) function in %s on line %d:\n"
                     "\toverridden by invocation option\n",
                     pos.file, pos.line);
        return SCM_UNDEFINED;
    }
    opt_set_writable(!tb_arg_given(flag) || scm_is_true(flag));
    return SCM_UNDEFINED;
}
