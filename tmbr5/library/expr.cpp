// The registry of Scheme procedures and the prelude.

#include <algorithm>
#include <array>

#include "engine/funcCase.h"
#include "engine/funcEval.h"
#include "engine/funcFor.h"
#include "engine/funcIf.h"
#include "guile/scmProc.h"
#include "library/expExtract.h"
#include "library/expFormat.h"
#include "library/expGperf.h"
#include "library/expMake.h"
#include "library/expOutput.h"
#include "library/expPrint.h"
#include "library/expShell.h"
#include "library/expState.h"
#include "library/expString.h"
#include "run/tembrel.h"

namespace {

// identifier? replaces a core binding, so it cannot be a prelude definition
// made on first use.
SCM tb_scm_identifier_p(SCM x) { return scm_from_bool(scm_is_string(x) || scm_is_symbol(x)); }

// Every Scheme procedure implemented in C++, one row each, grouped by the
// file that implements it. A procedure appears here once it exists. The
// summary is its docstring and the first line of its entry in the manual's
// function reference (a unit test holds the two together).
const tb_scm_proc_t tb_scm_procs[] = {
    // funcEval.cpp
    TB_SCM_PROC("emit", 0, 0, 1, tb_scm_emit, "Write each argument's display text to the current output; lists are written element by element."),
    TB_SCM_PROC("error-source-line", 0, 0, 0, tb_scm_error_source_line, "Report the template file, line and macro text where the current Scheme error arose (run before every Scheme error)."),
    // funcFor.cpp
    TB_SCM_PROC("first-for?", 0, 1, 0, tb_scm_first_for_p, "True in the first pass of the innermost FOR loop, or of the loop over the named definition."),
    TB_SCM_PROC("for-by", 1, 0, 0, tb_scm_for_by, "In a FOR's own expression, set the step between indexes; 0 steps to the next index that has a value."),
    TB_SCM_PROC("for-from", 1, 0, 0, tb_scm_for_from, "In a FOR's own expression, set the first index of the loop."),
    TB_SCM_PROC("for-index", 0, 1, 0, tb_scm_for_index, "The index of the current pass of the innermost FOR loop, or of the loop over the named definition."),
    TB_SCM_PROC("for-sep", 1, 0, 0, tb_scm_for_sep, "In a FOR's own expression, set the text written between passes."),
    TB_SCM_PROC("for-to", 1, 0, 0, tb_scm_for_to, "In a FOR's own expression, set the last index of the loop."),
    TB_SCM_PROC("found-for?", 0, 1, 0, tb_scm_found_for_p, "True when the current index of the FOR loop has a value (an index loop may visit indexes without one)."),
    TB_SCM_PROC("last-for?", 0, 1, 0, tb_scm_last_for_p, "True in the last pass of the innermost FOR loop, or of the loop over the named definition."),
    // funcIf.cpp
    TB_SCM_PROC("set-writable", 0, 1, 0, tb_scm_set_writable, "Make the output files of this run writable, or read-only when given #f."),
    // funcCase.cpp
    TB_SCM_PROC("*=", 2, 0, 0, tb_scm_string_ends_eqv_p, "True when TEXT ends with PATTERN, ignoring case."),
    TB_SCM_PROC("*=*", 2, 0, 0, tb_scm_string_contains_eqv_p, "True when TEXT contains PATTERN, ignoring case."),
    TB_SCM_PROC("*==", 2, 0, 0, tb_scm_string_ends_with_p, "True when TEXT ends with PATTERN."),
    TB_SCM_PROC("*==*", 2, 0, 0, tb_scm_string_contains_p, "True when TEXT contains PATTERN."),
    TB_SCM_PROC("*~", 2, 0, 0, tb_scm_string_end_eqv_match_p, "True when the regular expression PATTERN matches at the end of TEXT, ignoring case."),
    TB_SCM_PROC("*~*", 2, 0, 0, tb_scm_string_has_eqv_match_p, "True when the regular expression PATTERN matches anywhere in TEXT, ignoring case."),
    TB_SCM_PROC("*~~", 2, 0, 0, tb_scm_string_end_match_p, "True when the regular expression PATTERN matches at the end of TEXT."),
    TB_SCM_PROC("*~~*", 2, 0, 0, tb_scm_string_has_match_p, "True when the regular expression PATTERN matches anywhere in TEXT."),
    TB_SCM_PROC("=", 2, 0, 0, tb_scm_string_eqv_p, "True when TEXT equals PATTERN, ignoring case."),
    TB_SCM_PROC("=*", 2, 0, 0, tb_scm_string_starts_eqv_p, "True when TEXT starts with PATTERN, ignoring case."),
    TB_SCM_PROC("==", 2, 0, 0, tb_scm_string_equals_p, "True when TEXT equals PATTERN."),
    TB_SCM_PROC("==*", 2, 0, 0, tb_scm_string_starts_with_p, "True when TEXT starts with PATTERN."),
    TB_SCM_PROC("~", 2, 0, 0, tb_scm_string_eqv_match_p, "True when the regular expression PATTERN matches all of TEXT, ignoring case."),
    TB_SCM_PROC("~*", 2, 0, 0, tb_scm_string_start_eqv_match_p, "True when the regular expression PATTERN matches at the start of TEXT, ignoring case."),
    TB_SCM_PROC("~~", 2, 0, 0, tb_scm_string_match_p, "True when the regular expression PATTERN matches all of TEXT."),
    TB_SCM_PROC("~~*", 2, 0, 0, tb_scm_string_start_match_p, "True when the regular expression PATTERN matches at the start of TEXT."),
    // expPrint.cpp
    TB_SCM_PROC("format-arg-count", 1, 0, 0, tb_scm_format_arg_count, "The number of conversions in a printf format."),
    TB_SCM_PROC("fprintf", 2, 0, 1, tb_scm_fprintf, "Format the arguments with a C printf format and display the text on a Scheme port."),
    TB_SCM_PROC("hide-email", 2, 0, 0, tb_scm_hide_email, "HTML script text that writes a mail link without showing the address as plain characters."),
    TB_SCM_PROC("printf", 1, 0, 1, tb_scm_printf, "Format the arguments with a C printf format and display the text on the current Scheme output port."),
    TB_SCM_PROC("sprintf", 1, 0, 1, tb_scm_sprintf, "The text of the arguments formatted with a C printf format."),
    // expFormat.cpp
    TB_SCM_PROC("agpl", 2, 0, 0, tb_scm_agpl, "The description of the AGPL licence for a program, each line prefixed."),
    TB_SCM_PROC("bsd", 3, 0, 0, tb_scm_bsd, "The description of the modified BSD licence for a program and owner, each line prefixed."),
    TB_SCM_PROC("dne", 1, 2, 0, tb_scm_dne, "The banner saying that the output file is generated and must not be edited, each line prefixed."),
    TB_SCM_PROC("error", 1, 0, 0, tb_scm_error, "Stop the template: abandon the current output with a warning, or end the run with an error."),
    TB_SCM_PROC("gpl", 2, 0, 0, tb_scm_gpl, "The description of the GPL licence for a program, each line prefixed."),
    TB_SCM_PROC("lgpl", 3, 0, 0, tb_scm_lgpl, "The description of the LGPL licence for a program and owner, each line prefixed."),
    TB_SCM_PROC("license", 4, 0, 0, tb_scm_license, "The text of an old-style licence file, a printf format filled with the program name and the owner, each line prefixed."),
    TB_SCM_PROC("license-description", 3, 1, 0, tb_scm_license_description, "The description paragraph of a licence file with its placeholders filled in."),
    TB_SCM_PROC("license-full", 3, 2, 0, tb_scm_license_full, "The notice and description of a licence file with its placeholders filled in."),
    TB_SCM_PROC("license-info", 3, 2, 0, tb_scm_license_info, "The short notice of a licence file with its placeholders filled in."),
    TB_SCM_PROC("license-name", 1, 0, 0, tb_scm_license_name, "The name of the licence a licence file holds."),
    // expExtract.cpp
    TB_SCM_PROC("extract", 2, 2, 0, tb_scm_extract, "The hand-edited region between two marker lines of an earlier output file, or a fresh region."),
    TB_SCM_PROC("find-file", 1, 1, 0, tb_scm_find_file, "The path of a file found along the template search path."),
    // expGperf.cpp
    TB_SCM_PROC("gperf", 2, 0, 0, tb_scm_gperf, "Look a key up in a perfect-hash program built by make-gperf: its index, or nothing."),
    TB_SCM_PROC("make-gperf", 1, 0, 1, tb_scm_make_gperf, "Build a perfect-hash lookup program for a list of keys with gperf."),
    // expMake.cpp
    TB_SCM_PROC("makefile-script", 1, 0, 0, tb_scm_makefile_script, "A shell script turned into the text of a make recipe."),
    // expOutput.cpp
    TB_SCM_PROC("make-header-guard", 1, 0, 0, tb_scm_make_header_guard, "The #ifndef and #define lines of an include guard made from the output file's name."),
    TB_SCM_PROC("make-tmp-dir", 0, 0, 0, tb_scm_make_tmp_dir, "Make the run's private temporary directory and set tmp-dir to its name."),
    TB_SCM_PROC("out-delete", 0, 0, 0, tb_scm_out_delete, "Abandon the current output: its files are removed and the next suffix is generated."),
    TB_SCM_PROC("out-depth", 0, 0, 0, tb_scm_out_depth, "The depth of the output stack."),
    TB_SCM_PROC("out-emit-suspended", 1, 0, 0, tb_scm_out_emit_suspended, "Resume a suspended output, close it and return its text."),
    TB_SCM_PROC("out-line", 0, 0, 0, tb_scm_out_line, "The line number of the current output position."),
    TB_SCM_PROC("out-move", 1, 0, 0, tb_scm_out_move, "Rename the current output file; output goes on into it."),
    TB_SCM_PROC("out-name", 0, 0, 0, tb_scm_out_name, "The name of the current output file."),
    TB_SCM_PROC("out-pop", 0, 1, 0, tb_scm_out_pop, "Close the current output and go back to the one below it; with #t, return the closed output's text."),
    TB_SCM_PROC("out-push-add", 1, 0, 0, tb_scm_out_push_add, "Send output to the end of a file, created when missing, until out-pop."),
    TB_SCM_PROC("out-push-new", 0, 1, 0, tb_scm_out_push_new, "Send output to a new file, or to a temporary one without a name, until out-pop."),
    TB_SCM_PROC("out-resume", 1, 0, 0, tb_scm_out_resume, "Put a suspended output back on top of the output stack."),
    TB_SCM_PROC("out-suspend", 1, 0, 0, tb_scm_out_suspend, "Take the current output off the stack and keep it open under a name."),
    TB_SCM_PROC("out-switch", 1, 0, 0, tb_scm_out_switch, "Close the current output file and go on writing into a new file in its place."),
    TB_SCM_PROC("output-file-next-line", 0, 2, 0, tb_scm_output_file_next_line, "A line-directive text naming the current output file and the line after the current one."),
    TB_SCM_PROC("tb-fprintf", 2, 0, 1, tb_scm_tb_fprintf, "Format the arguments with a C printf format into a suspended output or one further down the stack."),
    // expState.cpp
    TB_SCM_PROC("base-name", 0, 0, 0, tb_scm_base_name, "The base name of the output files."),
    TB_SCM_PURE("count", 1, 0, 0, tb_scm_count, "The number of values a definition name has."),
    TB_SCM_PROC("def-file", 0, 0, 0, tb_scm_def_file, "The name of the main definitions file."),
    TB_SCM_PROC("def-file-line", 1, 1, 0, tb_scm_def_file_line, "Where a definition was made: its file and line, formatted."),
    TB_SCM_PURE("exist?", 1, 0, 0, tb_scm_exist_p, "True when a definition of that name exists."),
    TB_SCM_PURE("get", 1, 1, 0, tb_scm_get, "The text value of a definition, or the alternate value (else the empty string) when it has none."),
    TB_SCM_PROC("get-c-name", 1, 0, 0, tb_scm_get_c_name, "A definition's text value made into a C name."),
    TB_SCM_PROC("get-down-name", 1, 0, 0, tb_scm_get_down_name, "A definition's text value made into a lower-case C name."),
    TB_SCM_PROC("get-up-name", 1, 0, 0, tb_scm_get_up_name, "A definition's text value made into an upper-case C name."),
    TB_SCM_PURE("high-lim", 1, 0, 0, tb_scm_high_lim, "The highest index of a definition's values."),
    TB_SCM_PURE("len", 1, 0, 0, tb_scm_len, "The total length of a definition's text values (a block value counts 1)."),
    TB_SCM_PURE("low-lim", 1, 0, 0, tb_scm_low_lim, "The lowest index of a definition's values."),
    TB_SCM_PROC("match-value?", 3, 0, 0, tb_scm_match_value_p, "The first true result of a test applied to each value of a definition, or #f."),
    TB_SCM_PROC("set-option", 1, 0, 0, tb_scm_set_option, "Apply an option, written as in a configuration file, from now on."),
    TB_SCM_PROC("suffix", 0, 0, 0, tb_scm_suffix, "The suffix of the output being generated."),
    TB_SCM_PROC("tb-function?", 1, 0, 0, tb_scm_tb_function_p, "True when a template macro of that name has been defined with DEFINE."),
    TB_SCM_PROC("tpl-file", 0, 1, 0, tb_scm_tpl_file, "The name of the main template, or its full path when given #t."),
    TB_SCM_PROC("tpl-file-line", 0, 1, 0, tb_scm_tpl_file_line, "Where the current macro is: template file and line, formatted."),
    TB_SCM_PROC("tpl-file-next-line", 0, 1, 0, tb_scm_tpl_file_next_line, "A line-directive text naming the template file and the line after the current macro."),
    TB_SCM_PROC("version-compare", 3, 0, 0, tb_scm_version_compare, "Compare two version texts, such as 5.18.2, with a numeric comparison procedure."),
    // expString.cpp
    TB_SCM_PURE("c-string", 1, 0, 0, tb_scm_c_string, "The text as a C string literal, one literal per line."),
    TB_SCM_PROC("in?", 1, 0, 1, tb_scm_in_p, "True when the string equals one of the following strings, searching nested lists too."),
    TB_SCM_PROC("join", 1, 0, 1, tb_scm_join, "The strings joined with a separator between each two; nested lists are joined too."),
    TB_SCM_PURE("kr-string", 1, 0, 0, tb_scm_kr_string, "The text as one C string literal, continued across lines with backslashes."),
    TB_SCM_PROC("max", 0, 0, 1, tb_scm_max, "The largest of numbers, characters, booleans and strings holding numbers."),
    TB_SCM_PROC("min", 0, 0, 1, tb_scm_min, "The smallest of numbers, characters, booleans and strings holding numbers."),
    TB_SCM_PROC("mk-gettextable", 1, 0, 0, tb_scm_mk_gettextable, "Write a text to the current output as paragraphs of translatable C strings."),
    TB_SCM_PURE("prefix", 2, 0, 0, tb_scm_prefix, "The text with a prefix in front of every line and no trailing blanks."),
    TB_SCM_PURE("raw-shell-str", 1, 0, 0, tb_scm_raw_shell_str, "The text quoted for the shell in single quotes: nothing inside is expanded."),
    TB_SCM_PURE("shell-str", 1, 0, 0, tb_scm_shell_str, "The text quoted for the shell in double quotes: variables inside still expand."),
    TB_SCM_PROC("stack", 1, 0, 0, tb_scm_stack, "The list of a definition's text values."),
    TB_SCM_PROC("string->c-name!", 1, 0, 0, tb_scm_string_to_c_name_x, "Change, in place, every punctuation character of a string into an underscore."),
    TB_SCM_PURE("string->camelcase", 1, 0, 0, tb_scm_string_to_camelcase, "The words of a name joined in CamelCase."),
    TB_SCM_PURE("string-capitalize", 1, 0, 0, tb_scm_string_capitalize, "A copy of the text with each word capitalized."),
    TB_SCM_PROC("string-capitalize!", 1, 0, 0, tb_scm_string_capitalize_x, "Capitalize each word of a string in place."),
    TB_SCM_PURE("string-downcase", 1, 0, 0, tb_scm_string_downcase, "A lower-case copy of the text."),
    TB_SCM_PROC("string-downcase!", 1, 0, 0, tb_scm_string_downcase_x, "Lower-case a string in place."),
    TB_SCM_PROC("string-substitute", 3, 0, 0, tb_scm_string_substitute, "The text with every occurrence of a string, or of each string of a list, replaced."),
    TB_SCM_PROC("string-tr", 3, 0, 0, tb_scm_string_tr, "A copy of the text with characters translated, as tr does."),
    TB_SCM_PROC("string-tr!", 3, 0, 0, tb_scm_string_tr_x, "Translate the characters of a string in place, as tr does."),
    TB_SCM_PURE("string-upcase", 1, 0, 0, tb_scm_string_upcase, "An upper-case copy of the text."),
    TB_SCM_PROC("string-upcase!", 1, 0, 0, tb_scm_string_upcase_x, "Upper-case a string in place."),
    TB_SCM_PURE("sub-shell-str", 1, 0, 0, tb_scm_sub_shell_str, "The text quoted for the shell in back quotes."),
    TB_SCM_PROC("sum", 0, 0, 1, tb_scm_sum, "The sum of numbers, characters and strings holding numbers."),
    TB_SCM_PROC("time-string->number", 1, 0, 0, tb_scm_time_string_to_number, "A duration such as 1h30m in seconds."),
    // tbShell.cpp
    TB_SCM_PROC("chdir", 1, 0, 0, tb_scm_chdir, "Change the working directory of tembrel and of its shell."),
    TB_SCM_PROC("shell", 0, 0, 1, tb_scm_shell, "The output of shell commands run by the persistent shell, without its final newline."),
    TB_SCM_PROC("shellf", 1, 0, 1, tb_scm_shellf, "Run a printf-formatted shell command in the persistent shell and return its output."),
    // expr.cpp
    TB_SCM_PROC("identifier?", 1, 0, 0, tb_scm_identifier_p, "True when the value is a string or a symbol."),
};

}  // namespace

std::span<const tb_scm_proc_t> tb_scm_registry() { return tb_scm_procs; }

const tb_scm_proc_t *tb_scm_find_proc(std::string_view name)
{
    auto hit = std::find_if(std::begin(tb_scm_procs), std::end(tb_scm_procs),
                            [name](const tb_scm_proc_t &p) { return name == p.name; });
    return hit == std::end(tb_scm_procs) ? nullptr : hit;
}

// ----------------------------------------------------------------- prelude

// Made from C: expanding Scheme text for them would cost milliseconds.
void tb_scm_define_prelude_globals()
{
    SCM empty = scm_from_latin1_string("");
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
    {"normalize-identifier",
     "A string made into the symbol of that name; any other value unchanged.",
     R"scm(
(define (normalize-identifier x) (if (string? x) (string->symbol x) x))
)scm"},
    {"coerce->string",
     "A value written as definitions text: a string in double quotes, a number, symbol, boolean or character as its text, a list as its elements' texts.",
     R"scm(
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
    {"alist->tembrel-def",
     "An association list written as the text of definitions, nested lists of pairs as blocks.",
     R"scm(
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
    {"add-cleanup",
     "Add shell commands to run in the background when tembrel exits.",
     R"scm(
(define (add-cleanup t)
  (set! shell-cleanup (string-append shell-cleanup "\n" t "\n")))
)scm"},
    {"defined-as",
     "True when the variable is defined and its value passes the predicate (a macro: the name is not evaluated).",
     R"scm(
(define-syntax defined-as
  (syntax-rules ()
    ((_ predicate symbol) (and (defined? 'symbol) (predicate symbol)))))
)scm"},
    {"html-escape-encode",
     "The text with &, < and > written as HTML character entities.",
     R"scm(
(define (html-escape-encode str)
  (string-substitute str '("&" "<" ">") '("&amp;" "&lt;" "&gt;")))
)scm"},
    {"string-table-new",
     "Start a string table: a C character array holding many strings, each addressed by its offset.",
     R"scm(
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
    {"string-table-add",
     "Add a string to a string table once and return its offset in the table.",
     R"scm(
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
    {"string-table-add-ref",
     "Add a string to a string table and return a C expression that addresses it.",
     R"scm(
(define (string-table-add-ref st-name str-val)
  (string-append st-name "+"
                 (number->string (string-table-add st-name str-val))))
)scm"},
    {"string-table-size",
     "The number of bytes a string table holds so far.",
     R"scm(
(define (string-table-size st-name)
  (hash-ref (hash-ref stt-table st-name) "current-index"))
)scm"},
    {"insert-suspended",
     "Resume a suspended output, close it and write its text into the current output.",
     R"scm(
(define (insert-suspended st-name)
  (out-resume st-name)
  (out-pop #t))
)scm"},
    {"emit-string-table",
     "Write a string table into the current output as the definition of a static C character array.",
     R"scm(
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
    {"gperf-code",
     "The C code of the perfect-hash lookup function built by make-gperf, ready to include in an output.",
     R"scm(
(define (gperf-code st-name)
  (shellf (string-append
           "sed -e '1,/^#line/d' -e '/#include/d' -e '/#line/d'"
           " -e '/^[ \t]*$/d' -e 's/^const struct /static const struct /'"
           " -e '/^int main(/,$d' \"${gpdir}/%s.c\"")
          st-name))
)scm"},
    {"stack-catch",
     "Call a thunk with a handler for a key, as catch does, keeping the stack for debugging.",
     R"scm(
(use-modules (ice-9 stack-catch))
)scm"},
#define TB_COMMON_LIST(name, summary) {name, summary, "(use-modules (ice-9 common-list))"},
    TB_COMMON_LIST("adjoin", "The list with the element added in front unless it already holds it (compared with eq?).")
    TB_COMMON_LIST("union", "The elements of two lists, those of the second not in the first added in front (compared with eq?).")
    TB_COMMON_LIST("intersection", "The elements of the first list that the second list holds too (compared with eq?).")
    TB_COMMON_LIST("set-difference", "The elements of the first list that the second list does not hold (compared with eq?).")
    TB_COMMON_LIST("reduce-init", "Fold a list from the left with a two-argument procedure and a start value.")
    TB_COMMON_LIST("reduce", "Fold a list from the left with a two-argument procedure; its first element is the start value.")
    TB_COMMON_LIST("some", "The first true result of a predicate applied to the elements of lists, or #f.")
    TB_COMMON_LIST("every", "True when a predicate is true for every element of lists.")
    TB_COMMON_LIST("notany", "True when a predicate is true for no element of lists.")
    TB_COMMON_LIST("notevery", "True when a predicate is false for some element of lists.")
    TB_COMMON_LIST("count-if", "The number of elements of a list a predicate is true for.")
    TB_COMMON_LIST("find-if", "The first element of a list a predicate is true for, or #f.")
    TB_COMMON_LIST("member-if", "The tail of a list that starts at the first element a predicate is true for, or #f.")
    TB_COMMON_LIST("remove-if", "The elements of a list a predicate is false for.")
    TB_COMMON_LIST("remove-if-not", "The elements of a list a predicate is true for.")
    TB_COMMON_LIST("delete-if!", "Remove, destructively, the elements of a list a predicate is true for.")
    TB_COMMON_LIST("delete-if-not!", "Remove, destructively, the elements of a list a predicate is false for.")
    TB_COMMON_LIST("butlast", "The list without its last N elements.")
    TB_COMMON_LIST("and?", "True when no argument is #f.")
    TB_COMMON_LIST("or?", "True when some argument is not #f.")
    TB_COMMON_LIST("has-duplicates?", "True when two elements of a list are the same by equal?.")
    TB_COMMON_LIST("pick", "The elements of a list a predicate is true for, in reverse order.")
    TB_COMMON_LIST("pick-mappings", "The true results of a procedure applied to the elements of a list, in reverse order.")
    TB_COMMON_LIST("uniq", "The list with repeated elements kept once (compared with eq?).")
#undef TB_COMMON_LIST
    {"stack-join",
     "The text values of a definition joined with a separator.",
     R"scm(
(define (stack-join sep name) (join sep (stack name)))
)scm"},
};

}  // namespace

std::span<const tb_scm_lazy_def_t> tb_scm_prelude_procs() { return tb_scm_lazy_defs; }

void tb_scm_boot_library()
{
    tb_init(tb_scm_registry(), tb_scm_prelude_procs());
    init_scm();
    tb_scm_define_prelude_globals();
}
