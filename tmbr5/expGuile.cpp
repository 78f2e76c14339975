// The bridge between C++ and Guile.
//
// C++ to Scheme: every evaluation runs under a continuation barrier inside a
// guard written in Scheme (a private prompt around `catch #t`). Whatever
// happens in Scheme, control comes back here as a value that says how the
// code ended, and is turned into a result or a C++ exception.
//
// Scheme to C++: the registered trampolines (expr.h) catch every C++
// exception. A Scheme error meant for Scheme code becomes a Scheme error;
// anything else is kept here and carried to the innermost crossing with an
// abort to the private prompt, which rethrows it once Guile's frames are gone.
#include "expGuile.h"

#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "expr.h"
#include "funcEval.h"
#include "tembrel.h"

char *libguile_ver = nullptr;

namespace tb_scm_detail {
SCM bad_arg = SCM_BOOL_F;
}

namespace {

// How a guarded evaluation ended: the car of the guard's result.
enum guard_outcome_t { GUARD_OK, GUARD_ERROR, GUARD_QUIT, GUARD_ESCAPE, GUARD_OUTCOME_CT };

// The guard. `make-guard` takes the private prompt tag and yields a
// procedure (proc arg) that applies proc to arg and yields (outcome . datum):
// the value, Guile's text of an error, the status of (exit), or nothing for
// an abort to the prompt (a C++ exception on its way out).
const char bridge_scm[] = R"scm(
(lambda (tag)
  (define (exit-status args)
    (cond ((null? args) 0)
          ((eq? (car args) #t) 0)
          ((integer? (car args)) (car args))
          (else 1)))
  (define (error-text key args)
    (call-with-output-string
      (lambda (port) (print-exception port #f key args))))
  (lambda (proc arg)
    (call-with-prompt tag
      (lambda ()
        (catch #t
          (lambda () (cons 0 (proc arg)))
          (lambda (key . args)
            (if (eq? key 'quit)
                (cons 2 (exit-status args))
                (cons 1 (error-text key args))))))
      (lambda (k) (cons 3 #f)))))
)scm";

// Reads and evaluates every form of a port; the last value.
const char read_eval_scm[] = R"scm(
(lambda (port)
  (let loop ((value (if #f #f)))
    (let ((form (read port)))
      (if (eof-object? form)
          value
          (loop (primitive-eval form))))))
)scm";

const char apply_scm[] = "(lambda (proc+args) (apply (car proc+args) (cdr proc+args)))";

SCM prompt_tag;
SCM guard_proc;
SCM read_eval_proc;
SCM apply_proc;
SCM abort_proc;

// The exception a trampoline caught, until the crossing rethrows it.
std::exception_ptr pending_exception;

// One-entry cache of the evaluation file name and its Scheme string.
std::string cached_file;
SCM cached_file_scm = SCM_BOOL_F;

// Where the innermost running evaluation comes from, for error reports.
struct eval_position_t {
    const char *file;
    int line;
    const char *expr;
};
eval_position_t eval_position{nullptr, 0, nullptr};

// Makes `pos` the current evaluation position for its lifetime.
class eval_position_scope {
public:
    explicit eval_position_scope(eval_position_t pos) : saved_(eval_position) { eval_position = pos; }
    ~eval_position_scope() { eval_position = saved_; }
    eval_position_scope(const eval_position_scope &) = delete;
    eval_position_scope &operator=(const eval_position_scope &) = delete;

private:
    eval_position_t saved_;
};

// Evaluate our own boot text (no guard: it is fixed and cannot fail).
SCM eval_boot_text(const char *text)
{
    SCM port = scm_open_input_string(scm_from_latin1_string(text));
    return scm_primitive_eval(scm_read(port));
}

struct crossing_t {
    SCM proc;
    SCM arg;
    SCM outcome;
};

void *run_guarded(void *data)
{
    auto *c = static_cast<crossing_t *>(data);
    c->outcome = scm_call_2(guard_proc, c->proc, c->arg);
    return nullptr;
}

std::string error_report(const std::string &guile_text)
{
    std::string report;
    if (eval_position.file != nullptr)
        report = aprf_str("\nGuile/Scheme evaluation error in %s line %d:  %s\n", eval_position.file,
                          eval_position.line, eval_position.expr ? eval_position.expr : "");
    report += guile_text;
    if (report.empty() || report.back() != '\n')
        report += '\n';
    return report;
}

SCM cross_into_scheme(SCM proc, SCM arg)
{
    crossing_t c{proc, arg, SCM_BOOL_F};
    scm_c_with_continuation_barrier(run_guarded, &c);

    if (!scm_is_pair(c.outcome))  // the barrier caught something our guard let by
        throw tb_scheme_error{error_report("Scheme code left its evaluation abnormally")};
    SCM datum = SCM_CDR(c.outcome);
    switch (scm_to_int(SCM_CAR(c.outcome))) {
    case GUARD_OK:
        return datum;
    case GUARD_ERROR:
        throw tb_scheme_error{error_report(tb_scm_to_text(datum))};
    case GUARD_QUIT:
        throw tb_exit_request{scm_is_signed_integer(datum, INT_MIN, INT_MAX) ? scm_to_int(datum) : 1};
    default:
        if (pending_exception)
            std::rethrow_exception(std::exchange(pending_exception, nullptr));
        throw tb_scheme_error{error_report("Scheme code left its evaluation by a non-local exit")};
    }
}

SCM cached_file_name(const char *file)
{
    if (cached_file_scm == SCM_BOOL_F || cached_file != file) {
        if (cached_file_scm != SCM_BOOL_F)
            scm_gc_unprotect_object(cached_file_scm);
        cached_file = file;
        cached_file_scm = scm_gc_protect_object(tb_scm_from_text(cached_file));
    }
    return cached_file_scm;
}

void register_procedures()
{
    for (const tb_scm_proc_t &p : tb_scm_registry())
        scm_c_define_gsubr(p.name, p.req, p.opt, p.rest, p.subr);
}

}  // namespace

// ---------------------------------------------------------------- boot

void tb_init()
{
    prompt_tag = scm_permanent_object(eval_boot_text("(make-prompt-tag \"tembrel\")"));
    guard_proc = scm_permanent_object(scm_call_1(eval_boot_text(bridge_scm), prompt_tag));
    read_eval_proc = scm_permanent_object(eval_boot_text(read_eval_scm));
    apply_proc = scm_permanent_object(eval_boot_text(apply_scm));
    abort_proc = scm_permanent_object(eval_boot_text("abort-to-prompt"));
    register_procedures();
}

void tb_check_guile_version(const char *running)
{
    unsigned major = 0, minor = 0, patch = 0;
    if (std::sscanf(running, "%u.%u.%u", &major, &minor, &patch) < 2)
        tb_abend_at(aprf_str("Could not decipher Guile version: %s\n", running));
    const unsigned built = SCM_MAJOR_VERSION * 100 + SCM_MINOR_VERSION;
    if (major * 100 + minor != built)
        tb_abend_at(aprf_str("Compiled Guile version does not match: %s vs %d%02d%03d\n", running,
                             SCM_MAJOR_VERSION, SCM_MINOR_VERSION, SCM_MICRO_VERSION));
}

void init_scm()
{
    last_scm_cmd = tb_scm_prelude;
    SCM version = tb_scm_c_eval_string_from_file_line(tb_scm_prelude, "tembrel prelude", 1);
    libguile_ver = cx_strdup(scm2display(version));
    tb_check_guile_version(libguile_ver);

    // Guile 3 has no before-error hook outside its REPL: the bridge itself
    // adds the template position to every error report.
    static const char debug_setup[] = "(read-enable 'positions)\n(use-modules (ice-9 stack-catch))";
    last_scm_cmd = debug_setup;
    tb_scm_c_eval_string_from_file_line(debug_setup, "tembrel start-up", 1);
}

// ------------------------------------------------------- C++ to Scheme

SCM tb_scm_c_eval_string_from_file_line(const char *expr, const char *file, int line)
{
    if (tracing(TRACE_EVERYTHING))
        std::fprintf(trace_fp, "eval from file %s line %d:\n%s\n", file, line, expr);

    SCM port = scm_open_input_string(tb_scm_from_text(expr));
    scm_set_port_filename_x(port, cached_file_name(file));
    scm_set_port_line_x(port, scm_from_int(line - 1));  // Guile counts lines from 0
    scm_set_port_column_x(port, SCM_INUM0);

    eval_position_scope here({file, line, expr});
    return cross_into_scheme(read_eval_proc, port);
}

SCM tb_scm_apply(SCM proc, SCM args) { return cross_into_scheme(apply_proc, scm_cons(proc, args)); }

// ------------------------------------------------------- Scheme to C++

void tb_scm_detail::keep_current_exception() noexcept { pending_exception = std::current_exception(); }

void tb_scm_detail::resume_in_scheme(const char *subr)
{
    SCM message = SCM_BOOL_F;
    int wrong_pos = 0;
    const char *expected = nullptr;
    try {
        std::rethrow_exception(pending_exception);
    } catch (const tb_scm_misc_error &e) {
        message = tb_scm_from_text(e.message);
    } catch (const tb_scm_wrong_type &e) {
        wrong_pos = e.position;
        expected = e.expected;
    } catch (...) {
    }
    // Only SCM values and plain pointers are alive from here on.
    if (message != SCM_BOOL_F) {
        pending_exception = nullptr;
        scm_misc_error(subr, "~A", scm_list_1(message));
    }
    if (expected != nullptr) {
        pending_exception = nullptr;
        SCM bad = std::exchange(bad_arg, SCM_BOOL_F);
        scm_wrong_type_arg_msg(subr, wrong_pos, bad, expected);
    }
    scm_call_1(abort_proc, prompt_tag);
    std::abort();  // the bridge's prompt is always there: Scheme runs only inside a crossing
}

// ------------------------------------------------------------- values

char *tb_scm2zchars(SCM s, const char *type)
{
    static char empty[1] = "";
    if (!scm_is_string(s))
        tb_abend_at(aprf_str("ERROR: %s is not a string\n", type));
    size_t len = scm_c_string_length(s);
    if (len == 0)
        return empty;

    size_t copied = 0;
    char *chars = scm_to_stringn(s, &copied, "ISO-8859-1", SCM_FAILED_CONVERSION_QUESTION_MARK);
    if (copied != len) {
        std::free(chars);
        tb_abend_at(aprf_str("scm_string_length returned wrong value: %d != %d\n", int(copied), int(len)));
    }
    char *buf = static_cast<char *>(scribble_get(ptrdiff_t(len) + 1));
    std::memcpy(buf, chars, len);
    buf[len] = '\0';
    std::free(chars);
    return buf;
}

teGuileType tb_scm_type_e(SCM s)
{
    if (scm_is_bool(s))
        return GH_TYPE_BOOLEAN;
    if (scm_is_symbol(s))
        return GH_TYPE_SYMBOL;
    if (scm_is_string(s))
        return GH_TYPE_STRING;
    if (scm_is_true(scm_procedure_p(s)))
        return GH_TYPE_PROCEDURE;
    if (SCM_CHARP(s))
        return GH_TYPE_CHAR;
    if (scm_is_vector(s))
        return GH_TYPE_VECTOR;
    if (scm_is_pair(s))
        return GH_TYPE_PAIR;
    if (scm_is_number(s))
        return GH_TYPE_NUMBER;
    if (scm_is_null(s))
        return GH_TYPE_LIST;
    return GH_TYPE_UNDEFINED;
}

SCM tb_scm_from_text(std::string_view txt) { return scm_from_latin1_stringn(txt.data(), txt.size()); }

SCM tb_scm_from_text(const char *txt) { return scm_from_latin1_string(txt); }

std::string tb_scm_to_text(SCM s)
{
    size_t len = 0;
    std::unique_ptr<char, decltype(&std::free)> chars(
        scm_to_stringn(s, &len, "ISO-8859-1", SCM_FAILED_CONVERSION_QUESTION_MARK), &std::free);
    return std::string(chars.get(), len);
}

const char *tb_scm_eval_file() { return eval_position.file; }

int tb_scm_eval_line() { return eval_position.line; }
