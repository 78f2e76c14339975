// The one bridge between C++ and Guile: boot pieces, guarded evaluation with
// a file-and-line position, and byte-exact text conversion. Nothing else in
// the program calls libguile's evaluator directly.
//
// Layer: guile, above run and output. It owns every crossing between C++
// and Scheme (guile/expGuile.cpp), the rows and trampolines of C++
// procedures (guile/scmProc.h), the display text of values
// (guile/scmDisplay.h) and the nesting depth of Scheme texts
// (guile/scmDepth.h). It uses run/ only: the position of an error it
// reports comes from run/position.h.
#ifndef TMBR5_EXPGUILE_H
#define TMBR5_EXPGUILE_H

#include <libguile.h>

#include <span>
#include <string>
#include <string_view>

// Classification of a Scheme value.
enum tb_scm_type_t {
    GH_TYPE_UNDEFINED = 0,
    GH_TYPE_BOOLEAN = 1,
    GH_TYPE_SYMBOL = 2,
    GH_TYPE_CHAR = 3,
    GH_TYPE_VECTOR = 4,
    GH_TYPE_PAIR = 5,
    GH_TYPE_NUMBER = 6,
    GH_TYPE_STRING = 7,
    GH_TYPE_PROCEDURE = 8,
    GH_TYPE_LIST = 9,
    GH_TYPE_INEXACT = 10,  // never yielded by tb_scm_type_e
    GH_TYPE_EXACT = 11     // never yielded by tb_scm_type_e
};

// One procedure to register: a C++ function behind its trampoline
// (guile/scmProc.h).
struct tb_scm_proc_t {
    const char *name;  // the Scheme name
    int req;           // required arguments
    int opt;           // optional arguments
    int rest;          // 1: the remaining arguments arrive as one list
    scm_t_subr subr;   // the trampoline around the C++ function
    const char *summary;  // one sentence: docstring and manual entry
    // The C++ function called from C++ with its arguments in an array (one
    // per required and optional argument, then the rest list): false when
    // it failed with a Scheme error; any other exception passes.
    bool (*direct)(const SCM *args, SCM *result);
    // No effect but its value and traces, no Scheme code run and no Scheme
    // error raised but by throwing (a libguile error would find no guard):
    // the bridge may call it without crossing into Scheme
    // (tb_scm_eval_prepared).
    bool pure;
};

// A prelude procedure: its definition text is evaluated the first time its
// name is looked up (tb_init installs the lookup).
struct tb_scm_lazy_def_t {
    const char *name;
    const char *summary;  // one sentence, as in tb_scm_proc_t
    const char *text;     // one top-level definition of `name`
};

// Set up the bridge, register `procs` and install `prelude`, whose
// procedures are made on first use. Call once, inside Guile's boot, before
// init_scm.
void tb_init(std::span<const tb_scm_proc_t> procs, std::span<const tb_scm_lazy_def_t> prelude);

// Define one more procedure in the current module; the row must outlive
// the run. A call of pure ones on literal arguments may run without
// crossing into Scheme (tb_scm_eval_prepared).
void tb_scm_define_proc(const tb_scm_proc_t &row);

// Record the running Guile's version (libguile_ver), check it against the
// release we were built with (a mismatch ends the run) and enable the
// reader's curly-infix option.
void init_scm();

// End the run unless the running release `running` ("3.0.8") has the major
// and minor numbers of the release we were compiled against.
void tb_check_guile_version(const char *running);

// Evaluate every form of `expr` in order, positions reported as `file` and
// `line`; yields the last form's value (unspecified when there is none).
//
// Errors come back as C++ exceptions (tembrel.h):
//  - tb_scheme_error: an uncaught Scheme error. Its message is the complete
//    report, ready to write to stderr as is: "\nGuile/Scheme evaluation
//    error in FILE line LINE:  EXPR\n" followed by Guile's own text of the
//    error. Nothing has been printed yet.
//  - tb_exit_request: Scheme called (exit n).
//  - whatever a C++ function called from Scheme threw (tb_fatal_error,
//    tb_abandon_pass, ...), rethrown here once Guile's frames are gone.
SCM tb_scm_c_eval_string_from_file_line(const char *expr, const char *file, int line);

// Apply a Scheme procedure through the same guard (same exceptions).
SCM tb_scm_apply(SCM proc, SCM args);

// Run `body(data)` with the guard's exception handler installed once for
// every evaluation it makes outside any other, which then need no handler
// of their own; results, errors and reports stay the same. Whatever body
// throws comes out here once Guile's frames are gone. Call it from outside
// any evaluation, around the work of the run.
void tb_scm_run_program(void (*body)(void *), void *data);

// A Scheme text prepared for repeated evaluation: every form read once and,
// when it can define nothing at top level, made once into a procedure that
// is called each time. A form that may define something (define..., a
// module, syntax or include form, a begin holding one, a macro that is not
// one of Guile's plain expression forms) is evaluated again from its read
// form each time, so its definitions stay top-level. The bridge keeps what
// the handle refers to reachable until the handle goes.
class tb_scm_prepared {
public:
    tb_scm_prepared() = default;
    tb_scm_prepared(tb_scm_prepared &&other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    tb_scm_prepared &operator=(tb_scm_prepared &&other) noexcept;
    ~tb_scm_prepared();
    explicit operator bool() const { return slot_ >= 0; }

private:
    friend SCM tb_scm_eval_prepared(tb_scm_prepared &, const char *, const char *, int);
    int slot_ = -1;
};

// Evaluate `expr` as tb_scm_c_eval_string_from_file_line does, with the
// same results, traces, errors and reports. A text that is one call of pure
// registered procedures on literals (or on such calls) runs them straight
// from C++ while their names still hold them; should one fail with a Scheme
// error, the text runs again in Scheme for Guile's own report. An empty `prepared` is filled
// on the way when the evaluation ends without error (pass a handle that
// nothing else can destroy meanwhile); a filled one is evaluated without
// reading the text again, and `expr` then only names it in traces and
// reports.
SCM tb_scm_eval_prepared(tb_scm_prepared &prepared, const char *expr, const char *file, int line);

// The characters of a Scheme string as a NUL-terminated C string in scratch
// space (valid until the next macro starts). A non-string ends the run with
// "ERROR: <type> is not a string".
char *tb_scm2zchars(SCM s, const char *type);

tb_scm_type_t tb_scm_type_e(SCM s);

// Byte-for-byte text conversion: every byte is one character (ISO-8859-1).
SCM tb_scm_from_text(std::string_view txt);
SCM tb_scm_from_text(const char *txt);
// `s` must be a string (check with scm_is_string first).
std::string tb_scm_to_text(SCM s);
// The characters of a string that holds one byte per character, in place:
// valid while `s` is alive and unchanged, and only as long as no Scheme
// code runs. False for a string of wider characters. `s` must be a string.
bool tb_scm_narrow_chars(SCM s, std::string_view *chars);

// The first line of every evaluation error report: where the expression
// `expr` (null: none known) came from.
std::string tb_scm_error_heading(const char *file, int line, const char *expr);

// ------------------------------------------------ Scheme to C++ (trampolines)
//
// Exceptions a C++ function called from Scheme throws to raise a Scheme
// error that Scheme code may catch. Any other exception it throws travels to
// the nearest C++-to-Scheme crossing and is rethrown there.
struct tb_scm_misc_error {
    std::string message;  // becomes (misc-error SUBR "~A" (message))
};
struct tb_scm_wrong_type {
    int position;           // 1-based argument position
    const char *expected;   // what the argument should have been, static text
};

namespace tb_scm_detail {
// The offending value of the next tb_scm_wrong_type (a static, so the
// collector sees it; exceptions never carry SCM values).
extern SCM bad_arg;
// A trampoline calls keep_current_exception inside its catch block, leaves
// the block, and then, with nothing that has a destructor alive in its
// frame, calls resume_in_scheme: that raises the Scheme error or carries the
// exception out of Guile's frames. Never returns.
void keep_current_exception() noexcept;
[[noreturn]] void resume_in_scheme(const char *subr);
}  // namespace tb_scm_detail

// File and line of the innermost evaluation running now, for error reports
// made while no template is current (definitions being read). Null file when
// no evaluation runs.
const char *tb_scm_eval_file();
int tb_scm_eval_line();

#endif
