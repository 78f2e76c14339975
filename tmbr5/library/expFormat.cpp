// The do-not-edit banner, licence texts and the template's error procedure.
#include "library/expFormat.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "engine/funcEval.h"
#include "engine/tpProcess.h"
#include "guile/scmProc.h"
#include "library/expExtract.h"
#include "library/expString.h"
#include "output/sourceFile.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "snv.h"
#include "tb-char-map.h"
#include "template/tpLoad.h"

namespace {

bool is_white(char c) { return tb_char_in_class(c, TB_CLS_WHITESPACE); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_right(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && is_white(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::string_view trim_left(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && is_white(text[start]))
        ++start;
    return text.substr(start);
}

const char *top_output_name()
{
    return cur_fpstack != nullptr && cur_fpstack->stk_fname != nullptr ? cur_fpstack->stk_fname : "stdout";
}

// ------------------------------------------------------------------ dne

std::string dne_date()
{
    const struct tm when = tb_print_date();
    char buf[256];
    size_t len = std::strftime(buf, sizeof buf, "  %B %e, %Y at %r by Tembrel " TEMBREL_VERSION, &when);
    return std::string(buf, len);
}

const char *dne_definitions_name()
{
    if (opt_definitions_disabled())
        return "<<no definitions>>";
    if (*oops_pfx != '\0')
        return "<<CGI-definitions>>";
    const char *defs = opt_definitions();
    if (defs == nullptr || std::string_view(defs) == "-")
        return "stdin";
    return defs;
}

const char *dne_template_name()
{
    if (tpl_fname == nullptr)
        return "";
    const char *slash = std::strrchr(tpl_fname, '/');
    return slash != nullptr ? slash + 1 : tpl_fname;
}

// ---------------------------------------------------------------- error

struct error_report_t {
    bool warning = false;
    bool has_message = false;
    std::string message;
};

void set_message(error_report_t &rep, std::string text)
{
    rep.has_message = true;
    rep.message = std::move(text);
}

error_report_t error_from_char(SCM res)
{
    error_report_t rep;
    const scm_t_wchar c = SCM_CHAR(res);
    rep.warning = c == 0 || c == '0';
    if (c != 0)
        set_message(rep, std::string(1, c < 256 ? static_cast<char>(c) : '?'));
    return rep;
}

error_report_t error_from_number(SCM res)
{
    if (!scm_is_exact_integer(res))
        tb_arg_wrong_type(res, 1, "exact integer");
    if (!scm_is_unsigned_integer(res, 0, UINT32_MAX))
        throw tb_scm_misc_error{"Value out of range 0 to 4294967295: " +
                                tb_scm_to_text(scm_number_to_string(res, scm_from_int(10)))};
    const uint32_t value = scm_to_uint32(res);
    error_report_t rep;
    rep.warning = value == 0;
    set_message(rep, std::to_string(value));
    return rep;
}

error_report_t error_from_string(SCM res)
{
    const std::string text = tb_scm_text(res, "error string");
    const std::string_view rest = trim_left(text);
    error_report_t rep;
    if (rest.empty()) {
        rep.warning = true;
        return rep;
    }
    if (tb_char_in_class(rest[0], TB_CLS_DECIMAL_DIGIT))
        rep.warning = std::strtol(std::string(rest).c_str(), nullptr, 0) == 0;
    set_message(rep, std::string(rest));
    return rep;
}

error_report_t error_report_of(SCM res)
{
    switch (tb_scm_type_e(res)) {
    case GH_TYPE_BOOLEAN: {
        error_report_t rep;
        rep.warning = scm_is_false(res);
        return rep;
    }
    case GH_TYPE_CHAR:
        return error_from_char(res);
    case GH_TYPE_NUMBER:
        return error_from_number(res);
    case GH_TYPE_STRING:
        return error_from_string(res);
    default: {
        error_report_t rep;
        set_message(rep, "??? indecipherable error message ???");
        return rep;
    }
    }
}

// -------------------------------------------------------------- licences

const char *const lic_suffixes[] = {"lic", nullptr};

struct lic_file_t {
    std::string path;
    std::string text;
};

// The licence file of that name along the search path, read whole.
std::optional<lic_file_t> read_lic_file(std::string name)
{
    if (name == "bsd")
        name = "mbsd";
    char path[TB_PATH_MAX];
    if (find_file(name.c_str(), path, lic_suffixes, nullptr) != 0)
        return std::nullopt;
    struct stat st;
    if (stat(path, &st) != 0)
        tb_fserr("stat file", path);
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        tb_fserr("read full file", path);
    }
    size_t len = 0;
    std::unique_ptr<char, decltype(&std::free)> text(load_file(path, &len), &std::free);
    if (text == nullptr)
        tb_fserr("open", path);
    return lic_file_t{path, std::string(text.get(), len)};
}

std::optional<std::string> find_lic_text(lic_segment_e_t segment, SCM lic, std::string_view pfx)
{
    std::optional<lic_file_t> file = read_lic_file(tb_scm_text(lic, "license"));
    if (!file)
        return std::nullopt;
    return lic_segment(file->text, segment, pfx, file->path.c_str());
}

SCM kept(SCM &slot, SCM value)
{
    if (SCM_UNBNDP(slot))
        slot = scm_permanent_object(value);
    return slot;
}

SCM empty_string()
{
    static SCM empty = SCM_UNDEFINED;
    return kept(empty, scm_from_latin1_string(""));
}

SCM placeholders()
{
    static SCM list = SCM_UNDEFINED;
    return kept(list, scm_list_4(scm_from_latin1_string("<program>"), scm_from_latin1_string("<PFX>"),
                                 scm_from_latin1_string("<owner>"), scm_from_latin1_string("<years>")));
}

// The segment's text as a Scheme string; ends the run when there is none.
SCM lic_segment_scm(lic_segment_e_t segment, SCM lic, SCM pfx)
{
    const std::string pfx_text = tb_scm_text(pfx, "lic-prefix");
    if (!scm_is_string(lic))
        tb_abend_at("license name is not a string");
    std::optional<std::string> text = find_lic_text(segment, lic, pfx_text);
    if (!text)
        tb_abend_at(aprf_str("There is no %s license.", tb_scm_text(lic, "lic").c_str()));
    return tb_scm_from_text(*text);
}

SCM construct_license(lic_segment_e_t segment, SCM lic, SCM prog, SCM pfx, SCM owner, SCM years)
{
    SCM text = lic_segment_scm(segment, lic, pfx);
    if (!scm_is_string(owner))
        owner = empty_string();
    if (!scm_is_string(years))
        years = empty_string();
    SCM filled = tb_scm_string_substitute(text, placeholders(), scm_list_4(prog, pfx, owner, years));
    std::string result = tb_scm_to_text(filled);
    trim_trailing_white(result);
    return tb_scm_from_text(result);
}

SCM license_named(const char *name, SCM &slot)
{
    return kept(slot, scm_from_latin1_string(name));
}

// ------------------------------------------------ old-style licence files

// The old-style licence file read last.
std::string old_lic_path;
std::string old_lic_text;

constexpr size_t old_lic_arg_limit = 256;

const std::string &old_lic_text_of(const std::string &name)
{
    char path[TB_PATH_MAX];
    if (find_file(name.c_str(), path, lic_suffixes, nullptr) != 0) {
        errno = ENOENT;
        tb_fserr("find license file", name.c_str());
    }
    if (old_lic_path == path)
        return old_lic_text;
    old_lic_path.clear();
    size_t len = 0;
    std::unique_ptr<char, decltype(&std::free)> text(load_file(path, &len), &std::free);
    if (text == nullptr)
        tb_abend_at(aprf_str("Could not open license file '%s'", name.c_str()));
    old_lic_text.assign(trim_right(std::string_view(text.get(), len)));
    old_lic_path = path;
    return old_lic_text;
}

void check_old_lic_arg(const std::string &value, const char *what)
{
    if (value.size() >= old_lic_arg_limit)
        tb_abend_at(aprf_str("%s may not exceed %d chars\n", what, static_cast<int>(old_lic_arg_limit)));
}

std::string prefix_every_line(std::string_view pfx, std::string_view text)
{
    std::string out(pfx);
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += pfx;
    }
    return out;
}

}  // namespace

// -------------------------------------------------------- text functions

void trim_trailing_white(std::string &text)
{
    size_t out = 0;
    for (size_t in = 0; in < text.size(); ++in) {
        const char c = text[in];
        if (c == '\n')
            while (out > 0 && is_blank(text[out - 1]))
                --out;
        text[out++] = c;
    }
    text.resize(out);
}

std::string lic_segment(std::string_view text, lic_segment_e_t segment, std::string_view pfx,
                        const char *path)
{
    const size_t blank = text.find("\n\n");
    if (blank == std::string_view::npos)
        tb_abend_at(aprf_str("invalid license file: %s", path));
    const std::string_view info = text.substr(0, blank + 1);
    size_t desc_start = blank + 1;
    while (desc_start < text.size() && is_white(text[desc_start]))
        ++desc_start;
    const size_t desc_end = text.find("\n\n", desc_start);
    const std::string_view desc =
        trim_right(text.substr(desc_start, desc_end == std::string_view::npos ? text.npos : desc_end - desc_start));

    switch (segment) {
    case LSEG_INFO:
        return std::string(info);
    case LSEG_DESC:
        return std::string(desc);
    case LSEG_FULL: {
        std::string full(info);
        full += trim_right(pfx);
        full += '\n';
        full += desc;
        return full;
    }
    case LSEG_NAME:
        if (desc_end == std::string_view::npos)
            return "an unknown license";
        return std::string(text.substr(desc_end + 2));
    }
    return {};
}

// ------------------------------------------------------ Scheme procedures

SCM tb_scm_dne(SCM prefix, SCM first, SCM opt)
{
    if (!scm_is_string(prefix))
        return SCM_UNDEFINED;
    std::string pfx = tb_scm_text(prefix, "dne-prefix");
    // A flag may come before the prefix: "-d" drops the date, "-D" keeps it.
    const bool show_date = pfx != "-d";
    if (pfx == "-d" || pfx == "-D") {
        pfx = tb_scm_text(first, "dne-prefix");
        first = opt;
    }
    const bool writable = opt_writable();
    std::string first_line;
    if (scm_is_string(first)) {
        first_line = tb_scm_text(first, "pfx-1");
        first_line += writable ? "\n" : " -*- buffer-read-only: t -*- vi: set ro:\n" + pfx + "\n";
    }

    std::string banner = first_line + pfx;
    banner += writable ? "EDIT THIS FILE WITH CAUTION  (" : "DO NOT EDIT THIS FILE   (";
    banner += top_output_name();
    banner += ")\n" + pfx + "\n" + pfx + "It has been Tembrel-ed";
    if (show_date)
        banner += dne_date();
    banner += "\n" + pfx + "From the definitions    " + dne_definitions_name();
    banner += "\n" + pfx + "and the template file   " + dne_template_name();
    trim_trailing_white(banner);
    return tb_scm_from_text(banner);
}

SCM tb_scm_error(SCM res)
{
    const error_report_t rep = error_report_of(res);
    if (rep.has_message) {
        const tb_source_position_t pos = tb_current_position();
        const std::string line = aprf_str("DEFINITIONS %s in %s line %d for %s:\n\t%s\n",
                                          rep.warning ? "Warning" : "ERROR", pos.file, pos.line,
                                          top_output_name(), rep.message.c_str());
        if (!rep.warning)
            tb_abend_at(line);
        std::fputs(line.c_str(), trace_fp);
    }
    if (rep.warning)
        throw tb_abandon_pass{};
    processing_state = PROC_STATE_ABORTING;
    throw tb_fatal_error{};
}

SCM tb_scm_license(SCM license, SCM prog_name, SCM owner, SCM prefix)
{
    const std::string pfx = tb_scm_text(prefix, "line pfx");
    const std::string prog = tb_scm_text(prog_name, "p name");
    const std::string own = tb_scm_text(owner, "owner");
    if (!scm_is_string(license))
        return SCM_UNDEFINED;
    const std::string name = tb_scm_text(license, "lic file");
    const std::string &format = old_lic_text_of(name);
    check_old_lic_arg(prog, "program name length");
    check_old_lic_arg(pfx, "prefix length");
    check_old_lic_arg(own, "owner length");

    const snv_arg_t args[] = {snv_string(prog.c_str()), snv_string(own.c_str())};
    std::string text, error;
    if (!snv_strprintfv(text, format.c_str(), args, 2, &error))
        tb_abend_at(aprf_str("license file %s does not format a program name and an owner: %s",
                             old_lic_path.c_str(), error.c_str()));
    return tb_scm_from_text(prefix_every_line(pfx, text));
}

SCM tb_scm_license_info(SCM lic, SCM prog, SCM pfx, SCM owner, SCM years)
{
    return construct_license(LSEG_INFO, lic, prog, pfx, owner, years);
}

SCM tb_scm_license_description(SCM lic, SCM prog, SCM pfx, SCM owner)
{
    return construct_license(LSEG_DESC, lic, prog, pfx, owner, SCM_UNDEFINED);
}

SCM tb_scm_license_full(SCM lic, SCM prog, SCM pfx, SCM owner, SCM years)
{
    return construct_license(LSEG_FULL, lic, prog, pfx, owner, years);
}

SCM tb_scm_license_name(SCM lic)
{
    std::optional<std::string> name = find_lic_text(LSEG_NAME, lic, "");
    if (!name)
        return lic;
    return tb_scm_from_text(trim_right(trim_left(*name)));
}

SCM tb_scm_gpl(SCM prog_name, SCM prefix)
{
    static SCM name = SCM_UNDEFINED;
    return tb_scm_license_description(license_named("gpl", name), prog_name, prefix, SCM_UNDEFINED);
}

SCM tb_scm_agpl(SCM prog_name, SCM prefix)
{
    static SCM name = SCM_UNDEFINED;
    return tb_scm_license_description(license_named("agpl", name), prog_name, prefix, SCM_UNDEFINED);
}

SCM tb_scm_lgpl(SCM prog_name, SCM owner, SCM prefix)
{
    static SCM name = SCM_UNDEFINED;
    return tb_scm_license_description(license_named("lgpl", name), prog_name, prefix, owner);
}

SCM tb_scm_bsd(SCM prog_name, SCM owner, SCM prefix)
{
    static SCM name = SCM_UNDEFINED;
    return tb_scm_license_description(license_named("mbsd", name), prog_name, prefix, owner);
}
