// The registry of Scheme procedures, argument decoding for their C++
// implementations, and the prelude.
#include "library/expr.h"

#include <algorithm>
#include <array>

#include "engine/funcCase.h"
#include "engine/funcEval.h"
#include "engine/funcFor.h"
#include "engine/funcIf.h"
#include "library/expExtract.h"
#include "library/expFormat.h"
#include "library/expGperf.h"
#include "library/expMake.h"
#include "library/expOutput.h"
#include "library/expPrint.h"
#include "library/expState.h"
#include "library/expString.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"

namespace {

// Every Scheme procedure implemented in C++, one row each, grouped by the
// file that implements it. A procedure appears here once it exists.
const tb_scm_proc_t tb_scm_procs[] = {
    // funcEval.cpp
    TB_SCM_PROC("emit", 0, 0, 1, tb_scm_emit),
    TB_SCM_PROC("error-source-line", 0, 0, 0, tb_scm_error_source_line),
    // funcFor.cpp
    TB_SCM_PROC("first-for?", 0, 1, 0, tb_scm_first_for_p),
    TB_SCM_PROC("for-by", 1, 0, 0, tb_scm_for_by),
    TB_SCM_PROC("for-from", 1, 0, 0, tb_scm_for_from),
    TB_SCM_PROC("for-index", 0, 1, 0, tb_scm_for_index),
    TB_SCM_PROC("for-sep", 1, 0, 0, tb_scm_for_sep),
    TB_SCM_PROC("for-to", 1, 0, 0, tb_scm_for_to),
    TB_SCM_PROC("found-for?", 0, 1, 0, tb_scm_found_for_p),
    TB_SCM_PROC("last-for?", 0, 1, 0, tb_scm_last_for_p),
    // funcIf.cpp
    TB_SCM_PROC("set-writable", 0, 1, 0, tb_scm_set_writable),
    // funcCase.cpp
    TB_SCM_PROC("*=", 2, 0, 0, tb_scm_string_ends_eqv_p),
    TB_SCM_PROC("*=*", 2, 0, 0, tb_scm_string_contains_eqv_p),
    TB_SCM_PROC("*==", 2, 0, 0, tb_scm_string_ends_with_p),
    TB_SCM_PROC("*==*", 2, 0, 0, tb_scm_string_contains_p),
    TB_SCM_PROC("*~", 2, 0, 0, tb_scm_string_end_eqv_match_p),
    TB_SCM_PROC("*~*", 2, 0, 0, tb_scm_string_has_eqv_match_p),
    TB_SCM_PROC("*~~", 2, 0, 0, tb_scm_string_end_match_p),
    TB_SCM_PROC("*~~*", 2, 0, 0, tb_scm_string_has_match_p),
    TB_SCM_PROC("=", 2, 0, 0, tb_scm_string_eqv_p),
    TB_SCM_PROC("=*", 2, 0, 0, tb_scm_string_starts_eqv_p),
    TB_SCM_PROC("==", 2, 0, 0, tb_scm_string_equals_p),
    TB_SCM_PROC("==*", 2, 0, 0, tb_scm_string_starts_with_p),
    TB_SCM_PROC("~", 2, 0, 0, tb_scm_string_eqv_match_p),
    TB_SCM_PROC("~*", 2, 0, 0, tb_scm_string_start_eqv_match_p),
    TB_SCM_PROC("~~", 2, 0, 0, tb_scm_string_match_p),
    TB_SCM_PROC("~~*", 2, 0, 0, tb_scm_string_start_match_p),
    // expPrint.cpp
    TB_SCM_PROC("format-arg-count", 1, 0, 0, tb_scm_format_arg_count),
    TB_SCM_PROC("fprintf", 2, 0, 1, tb_scm_fprintf),
    TB_SCM_PROC("hide-email", 2, 0, 0, tb_scm_hide_email),
    TB_SCM_PROC("printf", 1, 0, 1, tb_scm_printf),
    TB_SCM_PROC("sprintf", 1, 0, 1, tb_scm_sprintf),
    // expFormat.cpp
    TB_SCM_PROC("agpl", 2, 0, 0, tb_scm_agpl),
    TB_SCM_PROC("bsd", 3, 0, 0, tb_scm_bsd),
    TB_SCM_PROC("dne", 1, 2, 0, tb_scm_dne),
    TB_SCM_PROC("error", 1, 0, 0, tb_scm_error),
    TB_SCM_PROC("gpl", 2, 0, 0, tb_scm_gpl),
    TB_SCM_PROC("lgpl", 3, 0, 0, tb_scm_lgpl),
    TB_SCM_PROC("license", 4, 0, 0, tb_scm_license),
    TB_SCM_PROC("license-description", 3, 1, 0, tb_scm_license_description),
    TB_SCM_PROC("license-full", 3, 2, 0, tb_scm_license_full),
    TB_SCM_PROC("license-info", 3, 2, 0, tb_scm_license_info),
    TB_SCM_PROC("license-name", 1, 0, 0, tb_scm_license_name),
    // expExtract.cpp
    TB_SCM_PROC("extract", 2, 2, 0, tb_scm_extract),
    TB_SCM_PROC("find-file", 1, 1, 0, tb_scm_find_file),
    // expGperf.cpp
    TB_SCM_PROC("gperf", 2, 0, 0, tb_scm_gperf),
    TB_SCM_PROC("make-gperf", 1, 0, 1, tb_scm_make_gperf),
    // expMake.cpp
    TB_SCM_PROC("makefile-script", 1, 0, 0, tb_scm_makefile_script),
    // expOutput.cpp
    TB_SCM_PROC("make-header-guard", 1, 0, 0, tb_scm_make_header_guard),
    TB_SCM_PROC("make-tmp-dir", 0, 0, 0, tb_scm_make_tmp_dir),
    TB_SCM_PROC("out-delete", 0, 0, 0, tb_scm_out_delete),
    TB_SCM_PROC("out-depth", 0, 0, 0, tb_scm_out_depth),
    TB_SCM_PROC("out-emit-suspended", 1, 0, 0, tb_scm_out_emit_suspended),
    TB_SCM_PROC("out-line", 0, 0, 0, tb_scm_out_line),
    TB_SCM_PROC("out-move", 1, 0, 0, tb_scm_out_move),
    TB_SCM_PROC("out-name", 0, 0, 0, tb_scm_out_name),
    TB_SCM_PROC("out-pop", 0, 1, 0, tb_scm_out_pop),
    TB_SCM_PROC("out-push-add", 1, 0, 0, tb_scm_out_push_add),
    TB_SCM_PROC("out-push-new", 0, 1, 0, tb_scm_out_push_new),
    TB_SCM_PROC("out-resume", 1, 0, 0, tb_scm_out_resume),
    TB_SCM_PROC("out-suspend", 1, 0, 0, tb_scm_out_suspend),
    TB_SCM_PROC("out-switch", 1, 0, 0, tb_scm_out_switch),
    TB_SCM_PROC("output-file-next-line", 0, 2, 0, tb_scm_output_file_next_line),
    TB_SCM_PROC("tb-fprintf", 2, 0, 1, tb_scm_tb_fprintf),
    // expState.cpp
    TB_SCM_PROC("base-name", 0, 0, 0, tb_scm_base_name),
    TB_SCM_PURE("count", 1, 0, 0, tb_scm_count),
    TB_SCM_PROC("def-file", 0, 0, 0, tb_scm_def_file),
    TB_SCM_PROC("def-file-line", 1, 1, 0, tb_scm_def_file_line),
    TB_SCM_PURE("exist?", 1, 0, 0, tb_scm_exist_p),
    TB_SCM_PURE("get", 1, 1, 0, tb_scm_get),
    TB_SCM_PURE("get-c-name", 1, 0, 0, tb_scm_get_c_name),
    TB_SCM_PURE("get-down-name", 1, 0, 0, tb_scm_get_down_name),
    TB_SCM_PURE("get-up-name", 1, 0, 0, tb_scm_get_up_name),
    TB_SCM_PURE("high-lim", 1, 0, 0, tb_scm_high_lim),
    TB_SCM_PURE("len", 1, 0, 0, tb_scm_len),
    TB_SCM_PURE("low-lim", 1, 0, 0, tb_scm_low_lim),
    TB_SCM_PROC("match-value?", 3, 0, 0, tb_scm_match_value_p),
    TB_SCM_PROC("set-option", 1, 0, 0, tb_scm_set_option),
    TB_SCM_PROC("suffix", 0, 0, 0, tb_scm_suffix),
    TB_SCM_PROC("tb-function?", 1, 0, 0, tb_scm_tb_function_p),
    TB_SCM_PROC("tpl-file", 0, 1, 0, tb_scm_tpl_file),
    TB_SCM_PROC("tpl-file-line", 0, 1, 0, tb_scm_tpl_file_line),
    TB_SCM_PROC("tpl-file-next-line", 0, 1, 0, tb_scm_tpl_file_next_line),
    TB_SCM_PROC("version-compare", 3, 0, 0, tb_scm_version_compare),
    // expString.cpp
    TB_SCM_PURE("c-string", 1, 0, 0, tb_scm_c_string),
    TB_SCM_PROC("in?", 1, 0, 1, tb_scm_in_p),
    TB_SCM_PROC("join", 1, 0, 1, tb_scm_join),
    TB_SCM_PURE("kr-string", 1, 0, 0, tb_scm_kr_string),
    TB_SCM_PROC("max", 0, 0, 1, tb_scm_max),
    TB_SCM_PROC("min", 0, 0, 1, tb_scm_min),
    TB_SCM_PROC("mk-gettextable", 1, 0, 0, tb_scm_mk_gettextable),
    TB_SCM_PURE("prefix", 2, 0, 0, tb_scm_prefix),
    TB_SCM_PURE("raw-shell-str", 1, 0, 0, tb_scm_raw_shell_str),
    TB_SCM_PURE("shell-str", 1, 0, 0, tb_scm_shell_str),
    TB_SCM_PROC("stack", 1, 0, 0, tb_scm_stack),
    TB_SCM_PROC("string->c-name!", 1, 0, 0, tb_scm_string_to_c_name_x),
    TB_SCM_PURE("string->camelcase", 1, 0, 0, tb_scm_string_to_camelcase),
    TB_SCM_PURE("string-capitalize", 1, 0, 0, tb_scm_string_capitalize),
    TB_SCM_PROC("string-capitalize!", 1, 0, 0, tb_scm_string_capitalize_x),
    TB_SCM_PURE("string-downcase", 1, 0, 0, tb_scm_string_downcase),
    TB_SCM_PROC("string-downcase!", 1, 0, 0, tb_scm_string_downcase_x),
    TB_SCM_PROC("string-substitute", 3, 0, 0, tb_scm_string_substitute),
    TB_SCM_PROC("string-tr", 3, 0, 0, tb_scm_string_tr),
    TB_SCM_PROC("string-tr!", 3, 0, 0, tb_scm_string_tr_x),
    TB_SCM_PURE("string-upcase", 1, 0, 0, tb_scm_string_upcase),
    TB_SCM_PROC("string-upcase!", 1, 0, 0, tb_scm_string_upcase_x),
    TB_SCM_PURE("sub-shell-str", 1, 0, 0, tb_scm_sub_shell_str),
    TB_SCM_PROC("sum", 0, 0, 1, tb_scm_sum),
    TB_SCM_PROC("time-string->number", 1, 0, 0, tb_scm_time_string_to_number),
    // tbShell.cpp
    TB_SCM_PROC("chdir", 1, 0, 0, tb_scm_chdir),
    TB_SCM_PROC("shell", 0, 0, 1, tb_scm_shell),
    TB_SCM_PROC("shellf", 1, 0, 1, tb_scm_shellf),
};

}  // namespace

std::span<const tb_scm_proc_t> tb_scm_registry() { return tb_scm_procs; }

const tb_scm_proc_t *tb_scm_find_proc(std::string_view name)
{
    auto hit = std::find_if(std::begin(tb_scm_procs), std::end(tb_scm_procs),
                            [name](const tb_scm_proc_t &p) { return name == p.name; });
    return hit == std::end(tb_scm_procs) ? nullptr : hit;
}

// ------------------------------------------------------ argument decoding

void tb_arg_wrong_type(SCM arg, int pos, const char *expected)
{
    tb_scm_detail::bad_arg = arg;
    throw tb_scm_wrong_type{pos, expected};
}

std::string tb_arg_string(SCM arg, int pos)
{
    if (!scm_is_string(arg))
        tb_arg_wrong_type(arg, pos, "string");
    return tb_scm_to_text(arg);
}

char *tb_arg_zchars(SCM arg, int pos)
{
    if (!scm_is_string(arg))
        tb_arg_wrong_type(arg, pos, "string");
    return tb_scm2zchars(arg, "argument");
}

long tb_arg_long(SCM arg, int pos)
{
    if (!scm_is_signed_integer(arg, LONG_MIN, LONG_MAX))
        tb_arg_wrong_type(arg, pos, "exact integer");
    return scm_to_long(arg);
}

// ----------------------------------------------------------------- prelude

namespace {

// The one prelude procedure made at start-up: it replaces a core binding,
// which a definition made on first use could not.
SCM identifier_p(SCM x) { return scm_from_bool(scm_is_string(x) || scm_is_symbol(x)); }

}  // namespace

// Made from C: expanding Scheme text for them would cost milliseconds.
void tb_scm_define_prelude_globals()
{
    SCM empty = scm_from_latin1_string("");
    scm_c_define_gsubr("identifier?", 1, 0, 0, reinterpret_cast<scm_t_subr>(&identifier_p));
    for (const char *name : {"shell-cleanup", "tmp-dir", "header-file", "header-guard"})
        scm_c_define(name, empty);
    scm_c_define("tembrel-version", scm_from_latin1_string("5.18.2"));
    scm_c_define("c-file-line-fmt", scm_from_latin1_string("#line %2$d \"%1$s\"\n"));
    SCM table = scm_c_make_hash_table(31);
    for (const char *name : {"stt-table", "stt-curr", "stt-idx-tbl"})
        scm_c_define(name, table);
    scm_c_define("stt-idx", SCM_INUM0);
}

namespace {

// The prelude's procedures and macro, each evaluated the first time its
// name is looked up: expanding them all at start-up would cost more than
// the rest of the start-up together. The exports of Guile's common-list
// module (`every` and friends) import it on first use the same way.
// Procedures they call that belong to later parts of the system
// (out-push-new, tb-fprintf, c-string, shell, shellf, join, stack,
// string-substitute) are looked up only when they run.
const tb_scm_lazy_def_t tb_scm_lazy_defs[] = {
    {"normalize-identifier", R"scm(
(define (normalize-identifier x) (if (string? x) (string->symbol x) x))
)scm"},
    {"coerce->string", R"scm(
(define (coerce->string x)
  (define (coercible? v)
    (or (string? v) (boolean? v) (char? v) (symbol? v) (list? v) (number? v)))
  (cond ((string? x) (string-append "\"" x "\""))
        ((boolean? x) (if x "#t" "#f"))
        ((char? x) (string x))
        ((number? x) (number->string x))
        ((symbol? x) (symbol->string x))
        ((list? x) (if (every coercible? x)
                       (apply string-append (map coerce->string x))))
        (else (throw 'misc-error "coerce->string"
                     "Wrong type to coerce->string ~S" (list x) #f))))
)scm"},
    {"alist->tembrel-def", R"scm(
(define (alist->tembrel-def lst . nested)
  (define (block-value? v)
    (and (pair? v) (pair? (car v)) (pair? (caar v)) (identifier? (caaar v))))
  (define (entry->text entry)
    (let ((val (cdr entry)))
      (string-append (coerce->string (normalize-identifier (car entry)))
                     " = "
                     (if (block-value? val)
                         (alist->tembrel-def (car val) #t)
                         (coerce->string val))
                     ";\n")))
  (let ((body (apply string-append (map entry->text lst))))
    (if (null? nested) body (string-append "{\n" body "}"))))
)scm"},
    {"add-cleanup", R"scm(
(define (add-cleanup t)
  (set! shell-cleanup (string-append shell-cleanup "\n" t "\n")))
)scm"},
    {"defined-as", R"scm(
(define-syntax defined-as
  (syntax-rules ()
    ((_ predicate symbol) (and (defined? 'symbol) (predicate symbol)))))
)scm"},
    {"html-escape-encode", R"scm(
(define (html-escape-encode str)
  (string-substitute str '("&" "<" ">") '("&amp;" "&lt;" "&gt;")))
)scm"},
    {"string-table-new", R"scm(
(define (string-table-new st-name)
  (set! stt-curr (make-hash-table 31))
  (hash-set! stt-table st-name stt-curr)
  (out-push-new)
  (out-suspend st-name)
  (set! stt-idx-tbl (make-hash-table 31))
  (hash-set! stt-curr "string-indexes" stt-idx-tbl)
  (hash-set! stt-curr "current-index" 0)
  "")
)scm"},
    {"string-table-add", R"scm(
(define (string-table-add st-name str-val)
  (set! stt-curr (hash-ref stt-table st-name))
  (set! stt-idx-tbl (hash-ref stt-curr "string-indexes"))
  (set! stt-idx (hash-ref stt-idx-tbl str-val))
  (if (not stt-idx)
      (begin
        (set! stt-idx (hash-ref stt-curr "current-index"))
        (tb-fprintf st-name "/* %5d */ %s \"\\0\"\n" stt-idx (c-string str-val))
        (hash-set! stt-idx-tbl str-val stt-idx)
        (hash-set! stt-curr "current-index"
                   (+ stt-idx (string-length str-val) 1))))
  stt-idx)
)scm"},
    {"string-table-add-ref", R"scm(
(define (string-table-add-ref st-name str-val)
  (string-append st-name "+"
                 (number->string (string-table-add st-name str-val))))
)scm"},
    {"string-table-size", R"scm(
(define (string-table-size st-name)
  (hash-ref (hash-ref stt-table st-name) "current-index"))
)scm"},
    {"insert-suspended", R"scm(
(define (insert-suspended st-name)
  (out-resume st-name)
  (out-pop #t))
)scm"},
    {"emit-string-table", R"scm(
(define (emit-string-table st-name)
  (define (here-doc text)
    (string-append
     "sed -e 's/^ /      /' -e '$s/\" \"\\\\0\"/\";/' -e 's/\" \"\\\\0/\\\\0/'"
     " <<'_EOF_'\n" text
     (if (string-suffix? "\n" text) "" "\n")
     "_EOF_"))
  (set! stt-curr (hash-ref stt-table st-name))
  (set! stt-idx (hash-ref stt-curr "current-index"))
  (emit "\nstatic char const " st-name "["
        (number->string stt-idx) "] =\n")
  (out-resume st-name)
  (emit (shell (here-doc (out-pop #t))))
  (emit "\n"))
)scm"},
    {"gperf-code", R"scm(
(define (gperf-code st-name)
  (shellf (string-append
           "sed -e '1,/^#line/d' -e '/#include/d' -e '/#line/d'"
           " -e '/^[ \t]*$/d' -e 's/^const struct /static const struct /'"
           " -e '/^int main(/,$d' \"${gpdir}/%s.c\"")
          st-name))
)scm"},
    {"stack-catch", R"scm(
(use-modules (ice-9 stack-catch))
)scm"},
#define TB_COMMON_LIST(name) {name, "(use-modules (ice-9 common-list))"},
    TB_COMMON_LIST("adjoin") TB_COMMON_LIST("union") TB_COMMON_LIST("intersection")
    TB_COMMON_LIST("set-difference") TB_COMMON_LIST("reduce-init") TB_COMMON_LIST("reduce")
    TB_COMMON_LIST("right-reduce") TB_COMMON_LIST("some") TB_COMMON_LIST("every")
    TB_COMMON_LIST("notany") TB_COMMON_LIST("notevery") TB_COMMON_LIST("count-if")
    TB_COMMON_LIST("find-if") TB_COMMON_LIST("member-if") TB_COMMON_LIST("remove-if")
    TB_COMMON_LIST("remove-if-not") TB_COMMON_LIST("delete-if!") TB_COMMON_LIST("delete-if-not!")
    TB_COMMON_LIST("butlast") TB_COMMON_LIST("and?") TB_COMMON_LIST("or?")
    TB_COMMON_LIST("has-duplicates?") TB_COMMON_LIST("pick") TB_COMMON_LIST("pick-mappings")
    TB_COMMON_LIST("uniq")
#undef TB_COMMON_LIST
    {"stack-join", R"scm(
(define (stack-join sep name) (join sep (stack name)))
)scm"},
};

}  // namespace

std::span<const tb_scm_lazy_def_t> tb_scm_prelude_procs() { return tb_scm_lazy_defs; }
