// FOR loops: loading the loop variable, separator, range expression or
// literal list; the each-loop over twins and the by-step loop over an index
// range; the Scheme procedures that read and set the loop states.
#include "engine/funcFor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "carvex.h"
#include "defs/defFind.h"
#include "defs/defLoad.h"
#include "engine/funcEval.h"
#include "engine/blockLoad.h"
#include "engine/funcIf.h"
#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "guile/scmProc.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "tb-char-map.h"
#include "template/tpParse.h"

namespace {

// One running loop: its state on the frame that was current when it began,
// popped on every way out unless someone released the frame's states first.
class loop_scope {
public:
    explicit loop_scope(const char *name) : frame_(curr_ivk_info), level_(frame_->ii_for_depth)
    {
        push_loop_state(frame_)->for_name = name;
    }
    ~loop_scope()
    {
        if (frame_->ii_for_depth == level_ + 1)
            pop_loop_states(frame_, false);
    }
    loop_scope(const loop_scope &) = delete;
    loop_scope &operator=(const loop_scope &) = delete;

    // Fetched anew each time: a nested loop may have moved the array.
    for_state_t &state() { return frame_->ii_for_data[level_]; }
    ivk_info_t *frame() { return frame_; }

private:
    ivk_info_t *frame_;
    int level_;
};

// The definition scope outside the loop: each iteration's level has it as
// its predecessor, and it is current again on every way out.
class def_ctx_scope {
public:
    def_ctx_scope() : saved_(curr_def_ctx) {}
    ~def_ctx_scope() { curr_def_ctx = saved_; }
    def_ctx_scope(const def_ctx_scope &) = delete;
    def_ctx_scope &operator=(const def_ctx_scope &) = delete;

    // The loop variable designates `ent` only: a text value through a copy
    // that leads nowhere, a block through its members.
    void enter(def_ent_t *ent)
    {
        if (ent->de_type == VALTYP_BLOCK) {
            curr_def_ctx = {ent->de_val.dvu_entry, &saved_};
            return;
        }
        value_ = *ent;
        value_.de_next = nullptr;
        value_.de_twin = nullptr;
        curr_def_ctx = {&value_, &saved_};
    }
    void leave() { curr_def_ctx = saved_; }

private:
    def_ctx_t saved_;
    def_ent_t value_{};
};

// ------------------------------------------------------------ the IN list

// The entries of FOR x IN ..., made once at load time: a copy of the name
// and of the list text, cut in place into the items the entries point at.
struct for_in_list {
    std::unique_ptr<char[]> text;
    std::vector<def_ent_t> entries;
};

bool is_white(char ch) { return tb_char_in_class(ch, TB_CLS_WHITESPACE); }

char *skip_white(char *p) { return spn_tb_char_map_chars(p, TB_CLS_WHITESPACE); }

// After an item: white space and at most one comma.
char *skip_item_separator(char *p)
{
    p = skip_white(p);
    if (*p == ',')
        ++p;
    return skip_white(p);
}

// Cut the next item at p in place; returns where the one after it starts.
char *cut_item(char *p)
{
    if (*p == '"' || *p == '\'')
        return skip_item_separator(span_quote(p));
    char *end = brk_tb_char_map_chars(p, TB_CLS_LIST_ENTRY_END);
    if (*end == '\0')
        return end;
    char stop = *end;
    *end = '\0';
    return stop == ',' ? skip_white(end + 1) : skip_item_separator(end + 1);
}

void link_twins(std::vector<def_ent_t> &entries)
{
    for (size_t i = 1; i < entries.size(); ++i) {
        entries[i - 1].de_twin = &entries[i];
        entries[i].de_ptwin = &entries[i - 1];
    }
    if (entries.size() > 1)
        entries.front().de_etwin = &entries.back();
}

for_in_list *load_for_in(templ_t *tpl, macro_t *mac, const char *name, std::string_view list)
{
    size_t name_len = std::strlen(name);
    auto in = std::make_unique<for_in_list>();
    in->text = std::make_unique<char[]>(name_len + 1 + list.size() + 1);
    char *ent_name = in->text.get();
    option_strtransform(ent_name, name);
    char *items = ent_name + name_len + 1;
    list.copy(items, list.size());
    items[list.size()] = '\0';

    std::vector<char *> values;
    for (char *p = items; *p != '\0';) {
        char *item = p;
        p = cut_item(p);
        values.push_back(item);
    }
    in->entries.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        def_ent_t &de = in->entries[i];
        de.de_name = ent_name;
        de.de_index = static_cast<int32_t>(i);
        de.de_type = VALTYP_TEXT;
        de.de_val.dvu_text = values[i];
        de.de_file = const_cast<char *>(tpl->td_file);
        de.de_line = mac->md_line;
    }
    link_twins(in->entries);
    return in.release();
}

// ------------------------------------------------------------- loading

const load_proc_table_t &for_table()
{
    static const load_proc_table_t table = derive_load_table({{FTYP_ENDFOR, mLoad_Ending}});
    return table;
}

// The loop variable's name at the start of src, stored in the text area;
// src is left after it. Like every definition name it starts with a letter
// or "_" (after a "." that limits it to the innermost scope).
void store_loop_name(templ_t *tpl, macro_t *mac, std::string_view *src)
{
    size_t start = src->size() > 1 && (*src)[0] == '.' ? 1 : 0;
    if (start >= src->size() || !tb_char_in_class((*src)[start], TB_CLS_IDENT_START))
        abend_at_macro(tpl, mac, "invalid FOR loop variable");
    size_t len = start;
    while (len < src->size() && tb_char_in_class((*src)[len], TB_CLS_DEF_NAME))
        ++len;
    mac->md_name_off = tpl_store_text(tpl, src->data(), len);
    src->remove_prefix(len);
}

std::string_view skip_white(std::string_view s)
{
    while (!s.empty() && is_white(s.front()))
        s.remove_prefix(1);
    return s;
}

bool starts_with_in(std::string_view s)
{
    return s.size() >= 2 && (s[0] == 'i' || s[0] == 'I') && (s[1] == 'n' || s[1] == 'N') &&
           (s.size() == 2 || is_white(s[2]));
}

// ------------------------------------------------------------- running

void trace_iteration(const char *kind, const for_state_t &st, int count, long long next)
{
    if (tracing(TRACE_EVERYTHING))
        std::fprintf(trace_fp, "  -  FOR-%s %s[%d] it#%d: Nxt %lld, first=%s, last=%s\n", kind,
                     st.for_name, st.for_index, count, next, st.for_isfirst ? "yes" : "no",
                     st.for_islast ? "yes" : "no");
}

// Run one iteration's body; false when the loop must end (BREAK, or a
// RETURN that the invocation consumes).
bool run_body(templ_t *tpl, macro_t *mac, macro_t *after, loop_scope &loop)
{
    gen_block(tpl, mac + 1, after);
    loop_jmp_type_t &jump = loop.frame()->ii_jump;
    switch (jump) {
    case LOOP_JMP_OKAY:
        return true;
    case LOOP_JMP_NEXT:
        jump = LOOP_JMP_OKAY;
        return true;
    case LOOP_JMP_BREAK:
        jump = LOOP_JMP_OKAY;
        return false;
    default:
        return false;
    }
}

// Between iterations.
void next_iteration(loop_scope &loop)
{
    for_state_t &st = loop.state();
    st.for_isfirst = 0;
    if (st.for_sep_str != nullptr && *st.for_sep_str != '\0')
        out_puts(st.for_sep_str);
}

int for_each(templ_t *tpl, macro_t *mac, def_ent_t *found, loop_scope &loop)
{
    macro_t *after = tpl->td_macros + mac->md_end_idx;
    def_ctx_scope ctx;
    int count = 0;
    for (def_ent_t *ent = found;; ent = ent->de_twin) {
        ctx.enter(ent);
        for_state_t &st = loop.state();
        st.for_index = ent->de_index;
        if (ent->de_twin == nullptr)
            st.for_islast = 1;
        trace_iteration("each", st, count, ent->de_twin ? ent->de_twin->de_index : ent->de_index + 1LL);
        bool go_on = run_body(tpl, mac, after, loop);
        ++count;
        if (!go_on || ent->de_twin == nullptr)
            break;
        next_iteration(loop);
    }
    return count;
}

// The entry holding the current index, walking from *cursor toward it. With
// step 0 the first entry beyond the index is taken and the index jumps to
// it. *cursor is left where the walk stopped, null past the end.
def_ent_t *next_def(for_state_t &st, bool down, def_ent_t **cursor)
{
    for (def_ent_t *de = *cursor; de != nullptr; de = down ? de->de_ptwin : de->de_twin) {
        bool beyond = down ? de->de_index < st.for_index : de->de_index > st.for_index;
        if (de->de_index != st.for_index && !beyond)
            continue;
        *cursor = de;
        if (de->de_index == st.for_index)
            return de;
        if (st.for_by != 0)
            return nullptr;
        st.for_index = de->de_index;
        return de;
    }
    *cursor = nullptr;
    return nullptr;
}

long long next_index(const for_state_t &st, bool down, const def_ent_t *cursor)
{
    if (st.for_by != 0)
        return static_cast<long long>(st.for_index) + st.for_by;
    const def_ent_t *step = cursor == nullptr ? nullptr : down ? cursor->de_ptwin : cursor->de_twin;
    if (step != nullptr)
        return step->de_index;
    return down ? st.for_to - 1LL : st.for_to + 1LL;
}

void trace_too_many(templ_t *tpl, macro_t *mac, const for_state_t &st)
{
    std::fprintf(trace_fp, "too many FOR iterations in %s line %d\n", tpl->td_file, mac->md_line);
    std::fprintf(trace_fp, "\texiting FOR %s from %d to %d by %d:\n\tmore than %ld iterations\n",
                 tpl_text(tpl, mac), st.for_from, st.for_to, st.for_by, opt_loop_limit());
}

// Settle the unset ends of the range; false when it is empty.
bool settle_range(for_state_t &st, bool down, const def_ent_t *found, const def_ent_t *last)
{
    if (st.for_from == FOR_NOT_SET)
        st.for_from = down ? last->de_index : found->de_index;
    if (st.for_to == FOR_NOT_SET)
        st.for_to = down ? found->de_index : last->de_index;
    return down ? st.for_from >= st.for_to : st.for_from <= st.for_to;
}

int for_by_step(templ_t *tpl, macro_t *mac, def_ent_t *found, loop_scope &loop)
{
    macro_t *after = tpl->td_macros + mac->md_end_idx;
    def_ent_t *last = found->de_etwin != nullptr ? found->de_etwin : found;
    bool down = loop.state().for_by < 0;
    long long limit = opt_loop_limit();
    long long span = static_cast<long long>(last->de_index) - found->de_index;
    if (limit < span)
        limit = span + 1;
    if (!settle_range(loop.state(), down, found, last))
        return 0;

    def_ctx_scope ctx;
    loop.state().for_index = loop.state().for_from;
    def_ent_t *cursor = down ? last : found;
    int count = 0;
    for (;;) {
        for_state_t &st = loop.state();
        def_ent_t *ent = next_def(st, down, &cursor);
        st.for_not_found = ent == nullptr;
        if (limit-- < 0) {
            trace_too_many(tpl, mac, st);
            break;
        }
        // Only now: a loop the limit ends gets no separator after its last body.
        if (count > 0)
            next_iteration(loop);
        long long next = next_index(st, down, cursor);
        if (ent != nullptr)
            ctx.enter(ent);
        else
            ctx.leave();
        st.for_islast = down ? next < st.for_to : next > st.for_to;
        trace_iteration("by-step", st, count, next);
        bool go_on = run_body(tpl, mac, after, loop);
        ++count;
        if (!go_on || loop.state().for_islast)
            break;
        loop.state().for_index = static_cast<int>(next);
    }
    return count;
}

// The FOR's range expression, with for-from, for-to, for-by and for-sep
// listening while it runs.
void eval_range(templ_t *tpl, macro_t *mac, loop_scope &loop)
{
    for_state_t &st = loop.state();
    st.for_from = FOR_NOT_SET;
    st.for_to = FOR_NOT_SET;
    st.for_loading = 1;
    current_tpl = tpl;
    cur_macro = mac;
    eval(tpl_text(tpl, mac));
    loop.state().for_loading = 0;
}

// ----------------------------------------------------------- Scheme side

SCM loop_flag(SCM which, int for_state_t::*flag)
{
    const for_state_t *st = find_for_state(which);
    return st != nullptr ? scm_from_bool(st->*flag != 0) : SCM_UNDEFINED;
}

// The current FOR while its own expression is being evaluated, else null.
for_state_t *loading_state()
{
    for_state_t *st = curr_for_state();
    return st != nullptr && st->for_loading ? st : nullptr;
}

int32_t loop_number(SCM num)
{
    if (scm_is_signed_integer(num, INT32_MIN, INT32_MAX))
        return scm_to_int32(num);
    if (scm_is_real(num)) {
        double whole = scm_to_double(scm_truncate_number(num));
        if (whole >= INT32_MIN && whole <= INT32_MAX)
            return static_cast<int32_t>(whole);
    }
    tb_arg_wrong_type(num, 1, "number in the range of 32-bit integers");
}

SCM set_loop_number(SCM num, int for_state_t::*field)
{
    for_state_t *st = loading_state();
    if (st == nullptr || !scm_is_number(num))
        return SCM_UNDEFINED;
    st->*field = loop_number(num);
    return SCM_BOOL_T;
}

}  // namespace

// ------------------------------------------------------------ loop states

for_state_t *find_for_state(SCM which)
{
    std::string name;
    bool named = scm_is_string(which);
    if (named)
        name = tb_scm_to_text(which);
    for (ivk_info_t *frame = curr_ivk_info; frame != nullptr; frame = frame->ii_prev) {
        for (int i = frame->ii_for_depth - 1; i >= 0; --i) {
            for_state_t *st = frame->ii_for_data + i;
            if (!named || name == st->for_name)
                return st;
        }
    }
    return nullptr;
}

// ----------------------------------------------------------------- loader

macro_t *mLoad_For(templ_t *tpl, macro_t *mac, const char **scan)
{
    load_table_scope table(for_table());
    if (mac->md_res == 0)
        abend_at_macro(tpl, mac, "FOR macro requires iterator name");
    std::string_view src(reinterpret_cast<const char *>(mac->md_txt_off), mac->md_res);
    store_loop_name(tpl, mac, &src);
    src = skip_white(src);
    mac->md_txt_off = 0;
    mac->md_res = 0;
    mac->md_pvt = nullptr;
    // The list is the macro's once its body has loaded: a failed load takes
    // it along.
    std::unique_ptr<for_in_list> in_list;
    if (starts_with_in(src)) {
        std::string_view list = skip_white(src.substr(2));
        if (list.empty())
            abend_at_macro(tpl, mac, "FOR x IN ... has no list");
        in_list.reset(load_for_in(tpl, mac, tpl_str(tpl, mac->md_name_off), list));
    } else if (!src.empty()) {
        mac->md_txt_off = tpl_store_text(tpl, src.data(), src.size());
        char *text = tpl->td_text + mac->md_txt_off;
        if (*text == '"' || *text == '\'')
            span_quote(text);
    }
    macro_t *slot = load_block_body(tpl, mac, mac + 1, scan, "ENDFOR not found");
    mac->md_pvt = in_list.release();
    int end = static_cast<int>(slot - tpl->td_macros);
    mac->md_end_idx = end;
    mac->md_sib_idx = end;
    return slot;
}

void mUnload_For(macro_t *mac)
{
    delete static_cast<for_in_list *>(mac->md_pvt);
    mac->md_pvt = nullptr;
}

// ---------------------------------------------------------------- handler

macro_t *mFunc_For(templ_t *tpl, macro_t *mac)
{
    macro_t *after = tpl->td_macros + mac->md_end_idx;
    const char *name = tpl_str(tpl, mac->md_name_off);
    auto *in = static_cast<for_in_list *>(mac->md_pvt);
    def_ent_t *found = in != nullptr ? in->entries.data() : find_def_ent(name, nullptr);
    if (found == nullptr) {
        if (tracing(TRACE_BLOCK_MACROS)) {
            std::fprintf(trace_fp, "FOR loop skipped - no definition for `%s'\n", name);
            trace_from(tpl, mac);
        }
        return after;
    }

    loop_scope loop(name);
    if (tracing(TRACE_BLOCK_MACROS))
        std::fprintf(trace_fp, "FOR %s loop in %s on line %d begins:\n", name, tpl->td_file, mac->md_line);
    const char *text = tpl_text(tpl, mac);
    int count;
    if (*text == '(') {
        eval_range(tpl, mac, loop);
        count = for_by_step(tpl, mac, found, loop);
    } else {
        if (*text != '\0')
            loop.state().for_sep_str = cx_strdup(text);
        count = for_each(tpl, mac, found, loop);
    }
    if (tracing(TRACE_BLOCK_MACROS)) {
        std::fprintf(trace_fp, "FOR %s repeated %d times\n", name, count);
        trace_from(tpl, mac);
    }
    return after;
}

// ---------------------------------------------------------------- Scheme

SCM tb_scm_first_for_p(SCM which) { return loop_flag(which, &for_state_t::for_isfirst); }

SCM tb_scm_last_for_p(SCM which) { return loop_flag(which, &for_state_t::for_islast); }

SCM tb_scm_found_for_p(SCM which)
{
    const for_state_t *st = find_for_state(which);
    return st != nullptr ? scm_from_bool(st->for_not_found == 0) : SCM_UNDEFINED;
}

SCM tb_scm_for_index(SCM which)
{
    const for_state_t *st = find_for_state(which);
    return st != nullptr ? scm_from_int(st->for_index) : SCM_UNDEFINED;
}

SCM tb_scm_for_from(SCM from) { return set_loop_number(from, &for_state_t::for_from); }

SCM tb_scm_for_to(SCM to) { return set_loop_number(to, &for_state_t::for_to); }

SCM tb_scm_for_by(SCM by) { return set_loop_number(by, &for_state_t::for_by); }

SCM tb_scm_for_sep(SCM sep)
{
    for_state_t *st = loading_state();
    if (st == nullptr || !scm_is_string(sep))
        return SCM_UNDEFINED;
    char *copy = cx_strdup(tb_scm_to_text(sep).c_str());
    std::free(st->for_sep_str);
    st->for_sep_str = copy;
    return SCM_BOOL_T;
}
