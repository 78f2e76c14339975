// Scheme queries of the definitions and of the run.
#include "library/expState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "defs/defFind.h"
#include "engine/funcEval.h"
#include "engine/tpProcess.h"
#include "guile/scmProc.h"
#include "library/expString.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "snv.h"
#include "tb-char-map.h"
#include "template/tpLoad.h"

namespace {

bool is_digit(char c) { return tb_char_in_class(c, TB_CLS_DECIMAL_DIGIT); }

// ------------------------------------------------------------ lookups

// The text value `name` denotes, or null when it denotes none (a block
// value included).
const char *text_value(SCM name)
{
    const std::string nm = tb_scm_text(name, "vname");
    const def_ent_t *de = find_def_ent(nm.c_str(), nullptr);
    if (de != nullptr && de->de_type == VALTYP_TEXT)
        return de->de_val.dvu_text;
    if (tracing(TRACE_EXPRESSIONS)) {
        const tb_source_position_t here = tb_current_position();
        std::fprintf(trace_fp, "'get %s' retrieved in %s line %u\n", nm.c_str(), here.file,
                     static_cast<unsigned>(here.line));
    }
    return nullptr;
}

size_t count_entries(const char *name)
{
    size_t ct = 0;
    if (def_ent_t **ents = find_def_ent_list(name))
        while (ents[ct] != nullptr)
            ++ct;
    return ct;
}

// Text values count their bytes, blocks count 1.
size_t entry_length(const char *name)
{
    size_t len = 0;
    if (def_ent_t **ents = find_def_ent_list(name))
        for (; *ents != nullptr; ++ents)
            len += (*ents)->de_type == VALTYP_TEXT ? std::strlen((*ents)->de_val.dvu_text) : 1;
    return len;
}

int32_t index_limit(SCM obj, bool highest)
{
    int indexed = 0;
    const def_ent_t *de = find_def_ent(tb_scm_text(obj, "tb value").c_str(), &indexed);
    if (de == nullptr)
        return 0;
    if (highest && !indexed && de->de_etwin != nullptr)
        return de->de_etwin->de_index;
    return de->de_index;
}

// ------------------------------------------------------ match-value?

// Makes a block's members the innermost scope of lookups for as long as it
// lives; the enclosing scope is restored on every way out.
class block_scope_t {
public:
    block_scope_t() : saved_(curr_def_ctx) {}
    ~block_scope_t() { curr_def_ctx = saved_; }
    block_scope_t(const block_scope_t &) = delete;
    block_scope_t &operator=(const block_scope_t &) = delete;

    void enter(const def_ent_t *block) { curr_def_ctx = {block->de_val.dvu_entry, &saved_}; }

private:
    def_ctx_t saved_;
};

void trace_match(const char *text)
{
    if (tracing(TRACE_EXPRESSIONS))
        std::fputs(text, trace_fp);
}

SCM apply_op(SCM op, const def_ent_t *de, SCM test)
{
    return tb_scm_apply(op, scm_list_2(tb_scm_from_text(de->de_val.dvu_text), test));
}

// The first result of (op value test) that is not #f, over the text values
// `obj` names ("a.b.c": every b of every a, unless an index picks one).
SCM find_entry_value(SCM op, std::string_view obj, SCM test)
{
    if (tracing(TRACE_EXPRESSIONS))
        std::fprintf(trace_fp, " in \"%.*s\" -- ", static_cast<int>(obj.size()), obj.data());
    const size_t dot = obj.find('.');
    const std::string name(obj.substr(0, dot));
    int indexed = 0;
    const def_ent_t *de = find_def_ent(name.c_str(), &indexed);

    const bool last_component = dot == std::string_view::npos;
    if (de == nullptr || de->de_type != (last_component ? VALTYP_TEXT : VALTYP_BLOCK)) {
        trace_match("failed\n");
        return SCM_BOOL_F;
    }
    if (last_component) {
        SCM result = apply_op(op, de, test);
        for (const def_ent_t *twin = de->de_twin; !indexed && scm_is_false(result) && twin != nullptr;
             twin = twin->de_twin)
            if (twin->de_type == VALTYP_TEXT)
                result = apply_op(op, twin, test);
        trace_match(scm_is_eq(result, SCM_BOOL_T) ? "SUCCESS\n" : "failed\n");
        return result;
    }

    const std::string_view rest = obj.substr(dot + 1);
    block_scope_t scope;
    scope.enter(de);
    SCM result = find_entry_value(op, rest, test);
    for (const def_ent_t *twin = de->de_twin; !indexed && scm_is_false(result) && twin != nullptr;
         twin = twin->de_twin) {
        if (twin->de_type != VALTYP_BLOCK)
            continue;
        scope.enter(twin);
        result = find_entry_value(op, rest, test);
    }
    return result;
}

// --------------------------------------------------- files and lines

const char *base_file_name(const char *path)
{
    if (path == nullptr)
        return "";
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// `fmt` filled with the file name and the line. The format comes from the
// template: its conversions are checked against the two arguments, and the
// text is allocated to fit.
SCM file_line_text(const std::string &fmt, const char *file, int line)
{
    const snv_arg_t args[] = {snv_string(file), snv_int(line)};
    std::string text, error;
    if (!snv_strprintfv(text, fmt.c_str(), args, 2, &error))
        throw tb_scm_misc_error{aprf_str("bad format \"%s\" for a file name and a line: %s", fmt.c_str(),
                                         error.c_str())};
    return tb_scm_from_text(text);
}

std::string format_arg(SCM fmt, const char *default_fmt)
{
    return scm_is_string(fmt) ? tb_scm_text(fmt, "f/l fmt") : std::string(default_fmt);
}

SCM do_tpl_file_line(int line_delta, SCM fmt, const char *default_fmt)
{
    const tb_source_position_t here = tb_current_position();
    return file_line_text(format_arg(fmt, default_fmt), base_file_name(here.file), here.line + line_delta);
}

SCM text_or_empty(const char *text) { return tb_scm_from_text(text != nullptr ? text : ""); }

// ------------------------------------------------------------ versions

constexpr int VER_FIELDS = 4;
constexpr ver_type_t PRE_RELEASE_OFFSET = 0x4000;

// Add the number at *p (strtoul base 0) to the current field.
void add_component(ver_type_t &val, const char *&p)
{
    char *end = nullptr;
    val += std::strtoul(p, &end, 0) & 0xFFFF;
    p = end;
}

ver_type_t version_of(SCM text) { return str2int_ver(tb_scm_text(text, "ver").c_str()); }

}  // namespace

ver_type_t str2int_ver(const char *text)
{
    ver_type_t val = 0;
    int fields = VER_FIELDS;
    const char *p = text;
    while (fields > 0) {
        --fields;
        val <<= 16;
        p = spn_tb_char_map_chars(p, TB_CLS_WHITESPACE);
        if (!is_digit(*p))
            break;
        add_component(val, p);

        bool next_field = false;
        for (;;) {
            if (*p == '-')
                ++p;
            if (*p == '.') {
                next_field = is_digit(*++p);
                break;
            }
            // "pre" counts the component one lower and opens a field at
            // 0xC000. It needs a field of its own: in the last one it would
            // shift the first component out. A component of 0 cannot go
            // lower.
            if (std::strncmp(p, "pre", 3) != 0 || fields == 0)
                break;
            p += 3;
            --fields;
            val <<= 16;
            val = val < PRE_RELEASE_OFFSET ? 0 : val - PRE_RELEASE_OFFSET;
            if (fields == 0 || !is_digit(*p))
                break;
            add_component(val, p);
        }
        if (!next_field)
            break;
    }
    val <<= 16 * fields;
    if (tracing(TRACE_EXPRESSIONS))
        std::fprintf(trace_fp, "0x%016llX <<== '%s'\n", static_cast<unsigned long long>(val), text);
    return val;
}

// ------------------------------------------------------ Scheme procedures

SCM tb_scm_get(SCM name, SCM alt_val)
{
    if (scm_is_string(name)) {
        if (const char *text = text_value(name))
            return tb_scm_from_text(text);
    } else if (tracing(TRACE_DEBUG_MESSAGE)) {
        const tb_source_position_t here = tb_current_position();
        std::fprintf(trace_fp, "'get' invoked with no name in %s line %u\n", here.file,
                     static_cast<unsigned>(here.line));
    }
    return scm_is_string(alt_val) ? alt_val : tb_scm_from_text("");
}

SCM tb_scm_get_c_name(SCM name) { return tb_scm_string_to_c_name_x(tb_scm_get(name, SCM_UNDEFINED)); }

SCM tb_scm_get_up_name(SCM name) { return tb_scm_string_upcase_x(tb_scm_get_c_name(name)); }

SCM tb_scm_get_down_name(SCM name) { return tb_scm_string_downcase_x(tb_scm_get_c_name(name)); }

SCM tb_scm_exist_p(SCM obj)
{
    return scm_from_bool(find_def_ent(tb_scm_text(obj, "tb object").c_str(), nullptr) != nullptr);
}

SCM tb_scm_count(SCM obj) { return scm_from_size_t(count_entries(tb_scm_text(obj, "tb object").c_str())); }

SCM tb_scm_len(SCM obj) { return scm_from_size_t(entry_length(tb_scm_text(obj, "tb value").c_str())); }

SCM tb_scm_high_lim(SCM obj) { return scm_from_int32(index_limit(obj, true)); }

SCM tb_scm_low_lim(SCM obj) { return scm_from_int32(index_limit(obj, false)); }

SCM tb_scm_match_value_p(SCM op, SCM obj, SCM test)
{
    if (scm_is_false(scm_procedure_p(op)) || !scm_is_string(obj))
        return SCM_UNDEFINED;
    if (tracing(TRACE_EXPRESSIONS)) {
        // Any value shows: tracing must not change what a template does.
        const std::string shown = scm_is_string(test) ? tb_scm_to_text(test)
                                                      : tb_scm_to_text(scm_object_to_string(test, SCM_UNDEFINED));
        std::fprintf(trace_fp, "searching for `%s'", shown.c_str());
    }
    return find_entry_value(op, tb_scm_text(obj, "find name"), test);
}

SCM tb_scm_def_file() { return text_or_empty(base_ctx != nullptr ? base_ctx->scx_fname : nullptr); }

SCM tb_scm_def_file_line(SCM obj, SCM fmt)
{
    const def_ent_t *de = find_def_ent(tb_scm_text(obj, "tb value").c_str(), nullptr);
    if (de == nullptr)
        return SCM_UNDEFINED;
    return file_line_text(format_arg(fmt, "from %s line %d"), base_file_name(de->de_file), de->de_line);
}

SCM tb_scm_tpl_file(SCM full)
{
    const char *name = tpl_fname != nullptr ? tpl_fname : "";
    if (scm_is_eq(full, SCM_BOOL_T)) {
        static const char *const suffixes[] = {"tpl", nullptr};
        char path[TB_PATH_MAX];
        if (find_file(name, path, suffixes, nullptr) == 0)
            return tb_scm_from_text(path);
    }
    return tb_scm_from_text(name);
}

SCM tb_scm_tpl_file_line(SCM fmt) { return do_tpl_file_line(0, fmt, "from %s line %d"); }

SCM tb_scm_tpl_file_next_line(SCM fmt) { return do_tpl_file_line(1, fmt, "# %2$d \"%1$s\""); }

SCM tb_scm_suffix() { return text_or_empty(curr_sfx); }

SCM tb_scm_base_name() { return text_or_empty(opt_base_name()); }

SCM tb_scm_tb_function_p(SCM obj)
{
    return scm_from_bool(find_tpl(tb_scm_text(obj, "tb user macro").c_str()) != nullptr);
}

SCM tb_scm_set_option(SCM opt)
{
    const std::string line = tb_scm_text(opt, "opt + arg");
    if (!opt_load_line(line.c_str()))
        throw tb_scm_misc_error{aprf_str("the option line '%s' was refused", line.c_str())};
    return SCM_UNDEFINED;
}

SCM tb_scm_version_compare(SCM op, SCM v1, SCM v2)
{
    const ver_type_t first = version_of(v1);
    const ver_type_t second = version_of(v2);
    // Nothing with a destructor is alive here, so op is called directly: an
    // error it raises stays a Scheme error that templates may catch.
    return scm_call_2(op, scm_from_uint64(first), scm_from_uint64(second));
}
