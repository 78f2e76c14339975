// DEFINE bodies become named templates; invocations parse their arguments
// once into a sorted argument array and run the named template in a frame
// of its own with the arguments as the innermost definition level; INCLUDE
// loads, runs and drops another template; BREAK, CONTINUE and RETURN leave
// a pending jump on the current frame; DEBUG writes trace markers.
#include "engine/funcDef.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "carvex.h"
#include "engine/funcEval.h"
#include "engine/funcFor.h"
#include "engine/blockLoad.h"
#include "engine/funcIf.h"
#include "engine/macroKinds.h"
#include "engine/tpProcess.h"
#include "guile/expGuile.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "tb-char-map.h"
#include "template/tpLoad.h"
#include "template/tpParse.h"

int defining_macro = 0;
int include_depth = 0;

namespace {

using heap_text = std::unique_ptr<char, decltype(&std::free)>;

bool is_white(char ch) { return tb_char_in_class(ch, TB_CLS_WHITESPACE); }

char *skip_white(char *p) { return spn_tb_char_map_chars(p, TB_CLS_WHITESPACE); }

def_list_t *arg_array(const macro_t *mac) { return reinterpret_cast<def_list_t *>(mac->md_res); }

// ---------------------------------------------------------------- DEFINE

const load_proc_table_t &define_table()
{
    static const load_proc_table_t table =
        derive_load_table({{FTYP_ENDDEF, mLoad_Ending}, {FTYP_DEFINE, mLoad_Bogus}});
    return table;
}

// DEFINE bodies are parsed into one zeroed staging record, reused from one
// DEFINE to the next, and copied out at their exact size: each DEFINE then
// costs time in proportion to its own body, however much template follows.
class define_staging {
public:
    // A zeroed record of at least `size` bytes.
    templ_t *get(size_t size)
    {
        if (size > size_) {
            block_.reset(static_cast<char *>(std::calloc(1, size)));
            if (!block_) {
                block_.reset(static_cast<char *>(cx_malloc(size)));
                std::memset(block_.get(), 0, size);
            }
            size_ = size;
        }
        return reinterpret_cast<templ_t *>(block_.get());
    }
    // Zero again what the body loaded into `tpl` wrote, up to slot `end`.
    void clean(templ_t *tpl, const macro_t *end)
    {
        std::memset(tpl->td_name, 0, tpl->td_scan + 1 - tpl->td_name);
        std::memset(static_cast<void *>(tpl), 0,
                    reinterpret_cast<const char *>(end + 1) - reinterpret_cast<char *>(tpl));
    }
    // After a failed load nobody knows what was written.
    void drop()
    {
        block_.reset();
        size_ = 0;
    }

private:
    std::unique_ptr<char, decltype(&std::free)> block_{nullptr, &std::free};
    size_t size_ = 0;
};

define_staging staging;

// The staging record for the macro `name`, with room for everything that
// the rest of the defining template could still have stored in its own
// record.
templ_t *staged_template(const templ_t *defining, const macro_t *mac, const char *name,
                         size_t name_len)
{
    size_t slots = defining->td_mac_ct - (mac - defining->td_macros) - 1;
    size_t text_room = name_len + 1 +
                       (reinterpret_cast<const char *>(defining) + defining->td_size - defining->td_scan);
    templ_t *tpl = staging.get(sizeof(templ_t) + slots * sizeof(macro_t) + text_room);
    tpl->td_magic = magic_marker;
    tpl->td_mac_ct = static_cast<int>(slots);
    tpl->td_file = defining->td_file;
    char *area = reinterpret_cast<char *>(tpl->td_macros + slots);
    std::memcpy(area, name, name_len);
    tpl->td_name = area;
    tpl->td_text = area + name_len;
    tpl->td_scan = tpl->td_text + 1;
    std::memcpy(tpl->td_start_mac, defining->td_start_mac, sizeof tpl->td_start_mac);
    std::memcpy(tpl->td_end_mac, defining->td_end_mac, sizeof tpl->td_end_mac);
    return tpl;
}

// The loaded macros up to `end` and the texts, in a record of their own.
templ_t *copy_out(const templ_t *staged, const macro_t *end)
{
    int used = static_cast<int>(end - staged->td_macros);
    size_t head = sizeof(templ_t) + used * sizeof(macro_t);
    size_t text = staged->td_scan + 1 - staged->td_name;
    auto *tpl = static_cast<templ_t *>(cx_malloc(head + text));
    std::memcpy(static_cast<void *>(tpl), staged, head);
    char *area = reinterpret_cast<char *>(tpl) + head;
    std::memcpy(area, staged->td_name, text);
    tpl->td_size = head + text;
    tpl->td_mac_ct = used;
    tpl->td_file = cx_strdup(staged->td_file);
    tpl->td_name = area;
    tpl->td_text = area + (staged->td_text - staged->td_name);
    return tpl;
}

// While a DEFINE body loads: its loader table, the defining flag, and the
// defining template and macro current again on every way out. A failed
// load leaves the staging record in an unknown state: it goes.
class define_scope {
public:
    define_scope(templ_t *tpl, macro_t *mac)
        : table_(define_table()), tpl_(tpl), mac_(mac), was_defining_(defining_macro),
          exceptions_(std::uncaught_exceptions())
    {
        defining_macro = 1;
    }
    ~define_scope()
    {
        if (std::uncaught_exceptions() > exceptions_)
            staging.drop();
        defining_macro = was_defining_;
        current_tpl = tpl_;
        cur_macro = mac_;
    }
    define_scope(const define_scope &) = delete;
    define_scope &operator=(const define_scope &) = delete;

private:
    load_table_scope table_;
    templ_t *tpl_;
    macro_t *mac_;
    int was_defining_;
    int exceptions_;
};

// ------------------------------------------------------------- arguments

// The value after "=" at v: cut at its end, unquoted or kept as an
// expression. Returns where the next entry may start.
char *scan_value(templ_t *tpl, macro_t *mac, char *v, def_list_t *arg)
{
    char *end = const_cast<char *>(skip_expr(v, std::strlen(v)));
    char *next = end;
    if (*end != '\0') {
        if (!is_white(*end))
            abend_at_macro(tpl, mac, "no space separating entries");
        *end = '\0';
        next = end + 1;
    }
    while (*v == ';') {
        char *nl = std::strchr(v, '\n');
        v = nl != nullptr ? skip_white(nl) : v + std::strlen(v);
    }
    arg->de.de_val.dvu_text = v;
    switch (*v) {
    case '"':
    case '\'':
        span_quote(v);
        break;
    case '(':
        arg->computed_expr = v;
        break;
    case '`': {
        // The command is unquoted once; its leading back quote stays as the
        // mark that it runs in the shell at each invocation.
        span_quote(v);
        size_t len = std::strlen(v);
        std::memmove(v + 1, v, len + 1);
        *v = '`';
        arg->computed_expr = v;
        break;
    }
    default:
        break;
    }
    return next;
}

// The entries of the argument text, in text order.
std::vector<def_list_t> scan_args(templ_t *tpl, macro_t *mac, char *text)
{
    std::vector<def_list_t> args;
    int ordinal = 0;
    for (char *p = skip_white(text); *p != '\0'; p = skip_white(p)) {
        ++ordinal;
        if (!tb_char_in_class(*p, TB_CLS_IDENT_START)) {
            std::fprintf(stderr, "On macro argument # %d:\n%s\n", ordinal, p);
            abend_at_macro(tpl, mac, "no macro arg name");
        }
        def_list_t arg{};
        char *name = p;
        char *name_end = spn_tb_char_map_chars(p, TB_CLS_DEF_NAME);
        char *after = skip_white(name_end);
        if (*after == '=') {
            *name_end = '\0';
            p = scan_value(tpl, mac, skip_white(after + 1), &arg);
        } else {
            if (after == name_end && *after != '\0')
                abend_at_macro(tpl, mac, "name not followed by '='");
            *name_end = '\0';
            arg.de.de_val.dvu_text = name_end;
            p = after;
        }
        option_strtransform(name, name);
        arg.de.de_name = name;
        arg.de.de_type = VALTYP_TEXT;
        arg.de.de_file = const_cast<char *>(tpl->td_file);
        arg.de.de_line = mac->md_line;
        args.push_back(arg);
    }
    return args;
}

bool same_name(const def_list_t &a, const def_list_t &b)
{
    return option_streqvcmp(a.de.de_name, b.de.de_name) == 0;
}

// Entries of one name become twins indexed 0, 1, ... in text order; only
// the first of each name is on the de_next chain.
void link_args(def_list_t *args, int count)
{
    def_ent_t *prev_first = nullptr;
    for (int first = 0; first < count;) {
        int end = first + 1;
        while (end < count && same_name(args[first], args[end]))
            ++end;
        for (int i = first; i < end; ++i) {
            def_ent_t &de = args[i].de;
            de.de_index = i - first;
            de.de_twin = i + 1 < end ? &args[i + 1].de : nullptr;
            de.de_ptwin = i > first ? &args[i - 1].de : nullptr;
        }
        if (end - first > 1)
            args[first].de.de_etwin = &args[end - 1].de;
        if (prev_first != nullptr)
            prev_first->de_next = &args[first].de;
        prev_first = &args[first].de;
        first = end;
    }
}

// ------------------------------------------------------------ invocation

// A computed argument value's text.
std::string scheme_value_text(SCM val)
{
    if (scm_is_string(val))
        return tb_scm_to_text(val);
    if (!scm_is_number(val))
        return "";
    if (scm_is_unsigned_integer(val, 0, UINT32_MAX))
        return std::to_string(scm_to_uint32(val));
    return tb_scm_to_text(scm_number_to_string(val, SCM_UNDEFINED));
}

std::string computed_value(const char *expr)
{
    if (*expr == '`') {
        heap_text output(shell_cmd(expr + 1), &std::free);
        return output ? std::string(output.get()) : std::string();
    }
    return scheme_value_text(tb_eval_template_text(expr));
}

// The argument level of one invocation. When a value is computed, the
// invocation gets its own copy of the entries holding its own values, so a
// nested invocation of the same macro never changes or frees what an outer
// one is still using. Fixed values are shared with the macro record.
class invocation_args {
public:
    explicit invocation_args(const macro_t *mac)
    {
        def_list_t *args = arg_array(mac);
        int count = mac->md_sib_idx;
        first_ = &args[0].de;
        if (std::none_of(args, args + count, [](const def_list_t &a) { return a.computed_expr != nullptr; }))
            return;
        copy_entries(args, count);
        compute_values(args, count);
        first_ = entries_.data();
    }
    def_ent_t *first() const { return first_; }

private:
    void copy_entries(const def_list_t *args, int count)
    {
        auto rebase = [&](def_ent_t *p) {
            return p == nullptr ? nullptr
                                : &entries_[reinterpret_cast<const def_list_t *>(p) - args];
        };
        entries_.resize(count);
        for (int i = 0; i < count; ++i) {
            def_ent_t &de = entries_[i];
            de = args[i].de;
            de.de_next = rebase(de.de_next);
            de.de_twin = rebase(de.de_twin);
            de.de_ptwin = rebase(de.de_ptwin);
            de.de_etwin = rebase(de.de_etwin);
        }
    }

    void compute_values(const def_list_t *args, int count)
    {
        values_.reserve(count);
        for (int i = 0; i < count; ++i) {
            const char *expr = args[i].computed_expr;
            if (expr == nullptr)
                continue;
            if (tracing(TRACE_EXPRESSIONS))
                std::fprintf(trace_fp, "eval for arg %d:\n\t`%s'\n", i, expr + (*expr == '`'));
            values_.push_back(computed_value(expr));
            entries_[i].de_val.dvu_text = values_.back().data();
        }
    }

    def_ent_t *first_;
    std::vector<def_ent_t> entries_;
    std::vector<std::string> values_;
};

// The definition scope of the caller, current again on every way out.
class def_ctx_restorer {
public:
    def_ctx_restorer() : saved_(curr_def_ctx) {}
    ~def_ctx_restorer() { curr_def_ctx = saved_; }
    def_ctx_restorer(const def_ctx_restorer &) = delete;
    def_ctx_restorer &operator=(const def_ctx_restorer &) = delete;
    def_ctx_t *saved() { return &saved_; }

private:
    def_ctx_t saved_;
};

// Run `named` for the invocation macro `mac` with its parsed arguments.
void invoke_named(templ_t *tpl, macro_t *mac, templ_t *named)
{
    if (tracing(TRACE_DEBUG_MESSAGE)) {
        std::fprintf(trace_fp, "Template macro %s invoked with %d args\n", named->td_name,
                     mac->md_sib_idx);
        trace_from(tpl, mac);
    }
    if (mac->md_sib_idx == 0) {
        gen_new_block(named);
        return;
    }
    def_ctx_restorer caller_scope;
    invocation_args args(mac);
    curr_def_ctx = {args.first(), caller_scope.saved()};
    gen_new_block(named);
}

templ_t *find_named(templ_t *tpl, macro_t *mac, const char *name)
{
    templ_t *named = find_tpl(name);
    if (named == nullptr)
        abend_at_macro(tpl, mac, aprf_str("Could not resolve macro name: '%s'", name));
    return named;
}

// First run of an INVOKE: cut the name expression from the arguments and
// parse those. A literal name is resolved now, for good: true when the
// macro has become an invocation of that template.
bool resolve_invoke(templ_t *tpl, macro_t *mac)
{
    if (mac->md_txt_off == 0)
        abend_at_macro(tpl, mac, "The INVOKE macro requires a name");
    char *name = tpl->td_text + mac->md_txt_off;
    char *end = const_cast<char *>(skip_expr(name, std::strlen(name)));
    char *args = end;
    if (*end != '\0') {
        if (!is_white(*end))
            abend_at_macro(tpl, mac, "The INVOKE macro name not space separated");
        *end = '\0';
        args = skip_white(end + 1);
    }
    mac->md_name_off = mac->md_txt_off;
    mac->md_txt_off = *args != '\0' ? static_cast<uintptr_t>(args - tpl->td_text) : 0;
    parse_mac_args(tpl, mac);
    if (!tb_char_in_class(*name, TB_CLS_IDENT_START))
        return false;
    mac->md_pvt = find_named(tpl, mac, name);
    mac->md_code = FTYP_DEFINE;
    return true;
}

// The template a computed INVOKE name designates at this run.
templ_t *computed_target(templ_t *tpl, macro_t *mac)
{
    SCM val = eval(tpl->td_text + mac->md_name_off);
    return find_named(tpl, mac, tb_scm2zchars(val, "mac name"));
}

// ---------------------------------------------------------------- frames

const char FILE_TEMPLATE_NAME[] = "*template file*";

[[noreturn]] void too_deep(const templ_t *tpl)
{
    if (std::strcmp(tpl->td_name, FILE_TEMPLATE_NAME) == 0)
        tb_abend_at(aprf_str("INCLUDE of %s nested more than %d deep: "
                             "a template that includes itself without end?",
                             tpl->td_file, MAX_INVOCATION_DEPTH));
    tb_abend_at(aprf_str("invocation of macro %s nested more than %d deep: "
                         "a macro that calls itself without end?",
                         tpl->td_name, MAX_INVOCATION_DEPTH));
}

// A new frame for the life of the object; the caller's frame and
// definition scope come back on every way out.
class frame_scope {
public:
    frame_scope() : prev_(curr_ivk_info)
    {
        frame_ = {prev_, prev_->ii_depth + 1, LOOP_JMP_OKAY, 0, 0, nullptr};
        curr_ivk_info = &frame_;
    }
    ~frame_scope() { curr_ivk_info = prev_; }
    frame_scope(const frame_scope &) = delete;
    frame_scope &operator=(const frame_scope &) = delete;

private:
    ivk_info_t *prev_;
    ivk_info_t frame_;
    def_ctx_restorer scope_;
};

// ---------------------------------------------------------------- INCLUDE

class depth_counter {
public:
    explicit depth_counter(int &depth) : depth_(depth) { ++depth_; }
    ~depth_counter() { --depth_; }
    depth_counter(const depth_counter &) = delete;
    depth_counter &operator=(const depth_counter &) = delete;

private:
    int &depth_;
};

// The white space ending an included template is not output.
void trim_final_white(templ_t *tpl)
{
    if (tpl->td_mac_ct == 0)
        return;
    macro_t *last = tpl->td_macros + tpl->td_mac_ct - 1;
    if (last->md_code != FTYP_TEXT)
        return;
    char *text = tpl->td_text + last->md_txt_off;
    char *end = spn_tb_char_map_back(text, text + last->md_res, TB_CLS_WHITESPACE);
    if (end == text) {
        --tpl->td_mac_ct;
    } else {
        *end = '\0';
        last->md_res = static_cast<uintptr_t>(end - text);
    }
}

// Included templates whose run failed, innermost first.
std::vector<templ_t *> failed_includes;

// The included template is unloaded when it is done, also when the pass is
// abandoned. On an abnormal end of the run it is kept until the report has
// named the template and macro that failed (release_failed_includes).
void run_included(templ_t *tpl, macro_t *mac, const char *name)
{
    templ_t *inc = tpl_load(name, tpl->td_file);
    current_tpl = tpl;
    trim_final_white(inc);
    if (tracing(TRACE_SERVER_SHELL)) {
        std::fprintf(trace_fp, "Template %s included\n", inc->td_file);
        trace_from(tpl, mac);
    }
    try {
        gen_new_block(inc);
    } catch (const tb_abandon_pass &) {
        tpl_unload(inc);
        throw;
    } catch (...) {
        failed_includes.push_back(inc);
        throw;
    }
    tpl_unload(inc);
}

// ------------------------------------------------------------------ DEBUG

// 0 to 10 pick a fixed marker, -1 the X; anything else the character after
// the previous marker.
char debug_marker(long n)
{
    static const char markers[] = "TembrelNUT.";
    static char marker = '\0';
    if (n == -1)
        marker = 'X';
    else if (n >= 0 && n < static_cast<long>(sizeof markers - 1))
        marker = markers[n];
    else
        marker = static_cast<char>(marker + 1);
    return marker;
}

}  // namespace

void release_failed_includes()
{
    for (templ_t *inc : failed_includes)
        tpl_unload(inc);
    failed_includes.clear();
}

// ---------------------------------------------------------------- loaders

macro_t *mLoad_Define(templ_t *tpl, macro_t *mac, const char **scan)
{
    if (defining_macro)
        return mLoad_Bogus(tpl, mac, scan);
    const char *src = reinterpret_cast<const char *>(mac->md_txt_off);
    size_t len = mac->md_res;
    if (len == 0 || !tb_char_in_class(*src, TB_CLS_IDENT_START))
        abend_at_macro(tpl, mac, "DEFINE requires a name");
    size_t name_len = 1;
    while (name_len < len && tb_char_in_class(src[name_len], TB_CLS_DEF_NAME))
        ++name_len;

    define_scope scope(tpl, mac);
    templ_t *staged = staged_template(tpl, mac, src, name_len);
    if (tracing(TRACE_BLOCK_MACROS))
        std::fprintf(trace_fp, "Defining macro %s from %s\n", staged->td_name, tpl->td_file);
    current_tpl = staged;
    macro_t *end = load_block_body(tpl, mac, staged->td_macros, scan, "parse ended unexpectedly");
    templ_t *named = copy_out(staged, end);
    staging.clean(staged, end);
    named->td_scan = reinterpret_cast<char *>(named_tpls);
    named_tpls = named;
    std::memset(mac, 0, sizeof *mac);
    return mac;
}

macro_t *mLoad_Leave(templ_t *tpl, macro_t *mac, const char **scan)
{
    if (mac->md_code == FTYP_RETURN && !defining_macro && include_depth == 0)
        return mLoad_Bogus(tpl, mac, scan);
    mac->md_txt_off = 0;
    mac->md_res = 0;
    return mac + 1;
}

macro_t *mLoad_Debug(templ_t *tpl, macro_t *mac, const char **scan)
{
    if (tracing(TRACE_DEBUG_MESSAGE))
        return mLoad_Unknown(tpl, mac, scan);
    return mLoad_Comment(tpl, mac, scan);
}

// -------------------------------------------------------------- arguments

void parse_mac_args(templ_t *tpl, macro_t *mac)
{
    mac->md_res = 0;
    mac->md_sib_idx = 0;
    if (mac->md_txt_off == 0)
        return;
    std::vector<def_list_t> args = scan_args(tpl, mac, tpl->td_text + mac->md_txt_off);
    if (args.empty()) {
        mac->md_txt_off = 0;
        return;
    }
    std::stable_sort(args.begin(), args.end(), [](const def_list_t &a, const def_list_t &b) {
        return option_streqvcmp(a.de.de_name, b.de.de_name) < 0;
    });
    auto *array = static_cast<def_list_t *>(cx_malloc(args.size() * sizeof(def_list_t)));
    std::copy(args.begin(), args.end(), array);
    int count = static_cast<int>(args.size());
    link_args(array, count);
    mac->md_res = reinterpret_cast<uintptr_t>(array);
    mac->md_sib_idx = count;
}

void mUnload_Define(macro_t *mac)
{
    std::free(arg_array(mac));
    mac->md_res = 0;
}

// --------------------------------------------------------------- handlers

macro_t *mFunc_Define(templ_t *tpl, macro_t *mac)
{
    if (mac->md_res == 0 && mac->md_txt_off != 0)
        parse_mac_args(tpl, mac);
    invoke_named(tpl, mac, static_cast<templ_t *>(mac->md_pvt));
    return mac + 1;
}

macro_t *mFunc_Invoke(templ_t *tpl, macro_t *mac)
{
    if (mac->md_name_off == 0 && resolve_invoke(tpl, mac))
        return mFunc_Define(tpl, mac);
    invoke_named(tpl, mac, computed_target(tpl, mac));
    return mac + 1;
}

void gen_new_block(templ_t *tpl)
{
    if (curr_ivk_info->ii_depth >= MAX_INVOCATION_DEPTH)
        too_deep(tpl);
    templ_t *caller_tpl = current_tpl;
    macro_t *caller_mac = cur_macro;
    {
        frame_scope frame;
        gen_block(tpl, tpl->td_macros, tpl->td_macros + tpl->td_mac_ct);
    }
    current_tpl = caller_tpl;
    cur_macro = caller_mac;
}

macro_t *mFunc_Include(templ_t *tpl, macro_t *mac)
{
    int allocated = 0;
    const char *name = eval_mac_expr(&allocated);
    heap_text owned(allocated ? const_cast<char *>(name) : nullptr, &std::free);
    depth_counter depth(include_depth);
    if (*name != '\0')
        run_included(tpl, mac, name);
    return mac + 1;
}

macro_t *mFunc_Break(templ_t *tpl, macro_t *mac)
{
    bool is_break = mac->md_code == FTYP_BREAK;
    ivk_info_t *frame = curr_ivk_info;
    if (frame->ii_for_depth <= 0)
        abend_at_macro(tpl, mac, aprf_str("Cannot %s from outside a loop", is_break ? "break" : "continue"));
    frame->ii_jump = is_break ? LOOP_JMP_BREAK : LOOP_JMP_NEXT;
    return nullptr;
}

macro_t *mFunc_Return(templ_t *tpl, macro_t *mac)
{
    if (curr_ivk_info->ii_prev == nullptr)
        abend_at_macro(tpl, mac, "RETURN out of context");
    curr_ivk_info->ii_jump = LOOP_JMP_RETURN;
    return nullptr;
}

macro_t *mFunc_Debug(templ_t *tpl, macro_t *mac)
{
    const char *text = tpl_text(tpl, mac);
    const for_state_t *loop = curr_for_state();
    int for_index = loop != nullptr ? loop->for_index : -1;
    std::fprintf(trace_fp, "  --  DEBUG %s -- FOR index %d", text, for_index);
    const char *digit = text + std::strcspn(text, "0123456789");
    long n = *digit != '\0' ? std::strtol(digit, nullptr, 10) : for_index;
    char marker = debug_marker(n < 0 ? -1 : n);
    if (std::isgraph(static_cast<unsigned char>(marker)))
        std::fprintf(trace_fp, " (%c)", marker);
    std::fputc('\n', trace_fp);
    return mac + 1;
}
