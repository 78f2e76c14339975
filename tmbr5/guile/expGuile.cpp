// The bridge between C++ and Guile.
//
// C++ to Scheme: every evaluation runs under a continuation barrier inside a
// guard (a private prompt around an exception handler). Whatever happens in
// Scheme, control comes back here as a value that says how the code ended,
// and is turned into a result or a C++ exception.
//
// Scheme to C++: the registered trampolines (scmProc.h) catch every C++
// exception. A Scheme error meant for Scheme code becomes a Scheme error;
// anything else is kept here and carried to the innermost crossing with an
// abort to the private prompt, which rethrows it once Guile's frames are gone.
#include "guile/expGuile.h"

#include <gc.h>

#include <algorithm>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "guile/scmDepth.h"
#include "run/position.h"
#include "run/tembrel.h"


namespace tb_scm_detail {
SCM bad_arg = SCM_BOOL_F;
}

namespace {

SCM lookup(const char *name) { return scm_variable_ref(scm_c_lookup(name)); }

SCM exception_kind(SCM exn) { return scm_call_1(lookup("exception-kind"), exn); }
SCM exception_args(SCM exn) { return scm_call_1(lookup("exception-args"), exn); }

// The guard, built from C procedures so that nothing needs expanding at
// start-up (nested Scheme lambdas cost milliseconds to expand):
//
//   (call-with-prompt tag
//     (lambda () (dynwind-unwinder (lambda () (abort-to-prompt tag))
//                  (with-exception-handler
//                    (lambda (exn) (set! raised exn) (abort-to-prompt tag))
//                    (lambda () (proc arg)))))   ; (proc) without an argument
//     (lambda (k . _) tag))
//
// The handler does not unwind: it leaves for the prompt at once, so no
// Scheme code runs between the error and the crossing. The unwinder runs
// whenever anything leaves the guard non-locally, whatever its target (a
// continuation, an abort to an outer prompt): it sends that exit to the
// prompt too, so nothing ever unwinds past the crossing's C++ frames. The
// result is the value, or `tag` for any other end; Scheme code cannot make
// it, the tag is private. Plain C functions: Guile may leave them at any
// point. Under tb_scm_run_program an outermost crossing leaves out
// with-exception-handler: the program's handler, installed once around the
// run, does the same.

// Guile copies the C stack between a crossing's base and the point where a
// continuation is captured; the C functions Scheme runs through in between
// are marked so: an address sanitizer must not guard their locals, or it
// takes the copy for an overflow.
#define SCHEME_FRAME [[gnu::no_sanitize_address]]

struct crossing_t {
    SCM proc;
    SCM arg;  // SCM_UNDEFINED: proc is a thunk, called as it is
    SCM outcome;
    SCM raised;  // the Scheme exception that ended it, or SCM_UNDEFINED
    crossing_t *outer;
};

SCM prompt_tag;
SCM call_with_prompt_proc;
SCM with_exception_handler_proc;
SCM abort_proc;
SCM guard_body_proc;
SCM guard_handler_proc;
SCM exception_handler_proc;
SCM program_exception_handler_proc;
SCM program_body_proc;
SCM apply_thunk_proc;

// The innermost crossing running now; its thunk reads it before anything
// else can start another crossing, and its handler is the innermost.
crossing_t *active_crossing = nullptr;

SCHEME_FRAME SCM apply_thunk()
{
    crossing_t *c = active_crossing;
    return scm_call_1(c->proc, c->arg);
}

// The exception to rethrow in C++ once the crossing's frames are gone.
std::exception_ptr pending_exception;

SCM exception_handler(SCM exn)
{
    active_crossing->raised = exn;
    pending_exception = nullptr;  // the last end wins, whatever ended first
    return scm_call_1(abort_proc, prompt_tag);
}

void refuse_escape(void *) { scm_call_1(abort_proc, prompt_tag); }

// While a program runs under tb_scm_run_program, its handler stands for the
// guard's own in every outermost crossing: nothing lies between the two.
bool program_handler_installed = false;

SCM program_exception_handler(SCM exn)
{
    if (active_crossing == nullptr)
        return SCM_UNSPECIFIED;  // raised outside every crossing: not ours
    return exception_handler(exn);
}

SCHEME_FRAME SCM guard_body()
{
    const crossing_t *c = active_crossing;
    scm_dynwind_begin(scm_t_dynwind_flags(0));
    scm_dynwind_unwind_handler(refuse_escape, nullptr, scm_t_wind_flags(0));
    SCM value;
    if (c->outer == nullptr && program_handler_installed)
        value = SCM_UNBNDP(c->arg) ? scm_call_0(c->proc) : scm_call_1(c->proc, c->arg);
    else
        value = scm_call_2(with_exception_handler_proc, exception_handler_proc,
                           SCM_UNBNDP(c->arg) ? c->proc : apply_thunk_proc);
    scm_dynwind_end();
    return value;
}

SCM guard_handler(SCM, SCM) { return prompt_tag; }

SCHEME_FRAME void *run_guarded(void *data)
{
    auto *c = static_cast<crossing_t *>(data);
    c->outcome = scm_call_3(call_with_prompt_proc, prompt_tag, guard_body_proc, guard_handler_proc);
    return nullptr;
}

// ------------------------------------------------ continuation roots
//
// A continuation may only be resumed inside the extent of the root it was
// captured under; Guile refuses any other with a Scheme error before it
// touches the stack. Each crossing gets a root of its own, so nothing can
// re-enter the C++ frames of a crossing that has returned. Guile's own
// continuation barrier does this too but wraps it in a catch that costs
// more than the whole rest of a crossing; the guard above already ends
// every exit, so only the root itself is switched here, as the barrier
// does it. The thread's fields are checked against a real barrier once
// at start-up; should they not be where this build expects them, every
// crossing takes the barrier.

scm_thread *guile_thread = nullptr;  // null: use Guile's barrier

struct root_probe_t {
    scm_thread *thread;
    SCM outer_root;
    bool matches;
};

// Whether `base` lies on the caller's side of the frame holding `here`.
bool stack_outside(const SCM_STACKITEM *base, const SCM_STACKITEM *here)
{
    if (base == nullptr)
        return false;
    return SCM_STACK_GROWS_UP ? base < here : base > here;
}

void *probe_barrier_root(void *data)
{
    auto *p = static_cast<root_probe_t *>(data);
    SCM_STACKITEM here;
    SCM root = p->thread->continuation_root;
    SCM_STACKITEM *base = p->thread->continuation_base;
    p->matches = scm_is_pair(root) && scm_is_eq(SCM_CAR(root), p->thread->handle) &&
                 scm_is_eq(SCM_CDR(root), p->outer_root) && stack_outside(base, &here);
    return nullptr;
}

void probe_continuation_roots()
{
    SCM handle = scm_current_thread();
    root_probe_t probe{SCM_I_THREAD_DATA(handle), SCM_BOOL_F, false};
    if (!scm_is_eq(probe.thread->handle, handle))
        return;
    probe.outer_root = probe.thread->continuation_root;
    scm_c_with_continuation_barrier(probe_barrier_root, &probe);
    if (probe.matches && scm_is_eq(probe.thread->continuation_root, probe.outer_root))
        guile_thread = probe.thread;
}

// Runs the guard under a fresh root whose stack base is this frame.
[[gnu::noinline]] SCHEME_FRAME void run_under_own_root(crossing_t *c)
{
    SCM_STACKITEM base;
    scm_thread *t = guile_thread;
    SCM outer_root = t->continuation_root;
    SCM_STACKITEM *outer_base = t->continuation_base;
    t->continuation_root = scm_cons(t->handle, outer_root);
    t->continuation_base = &base;
    run_guarded(c);
    t->continuation_base = outer_base;
    t->continuation_root = outer_root;
}

// ------------------------------------------------------------ programs

struct program_t {
    void (*body)(void *);
    void *data;
    std::exception_ptr thrown;
};
program_t *running_program = nullptr;

// Called from Scheme: nothing it throws may pass Guile's frames.
SCM run_program_body()
{
    program_t *p = running_program;
    try {
        p->body(p->data);
    } catch (...) {
        p->thrown = std::current_exception();
    }
    return SCM_UNSPECIFIED;
}

SCM make_subr(const char *name, int req, int rest, void *fn)
{
    return scm_permanent_object(scm_c_make_gsubr(name, req, 0, rest, reinterpret_cast<scm_t_subr>(fn)));
}

// Reads and evaluates every form of a port; the last value.
SCHEME_FRAME SCM read_eval_port(SCM port)
{
    SCM value = SCM_UNSPECIFIED;
    for (SCM form = scm_read(port); !SCM_EOF_OBJECT_P(form); form = scm_read(port))
        value = scm_primitive_eval(form);
    return value;
}

SCHEME_FRAME SCM apply_pair(SCM proc_and_args) { return scm_apply_0(SCM_CAR(proc_and_args), SCM_CDR(proc_and_args)); }

// ------------------------------------------------------- prepared texts
//
// A prepared text is a vector of five slots per form: the form as read,
// the procedure made of it (#f for a form that stays top-level), the
// module current when the procedure was made, and that module's number of
// bindings and list of used modules then. The procedure runs only in that
// module; in any other the form is evaluated as it is, as reading it again
// would. A procedure resolves each name once, so when the module has
// gained a binding or an import since (a definition shadowing an imported
// name), the procedure is made again. Each form is prepared right after
// the forms before it ran, so the syntax and modules they bring in are in
// force, as they are for a text read and evaluated form by form. One more
// slot ends the vector: the direct plan of a text that is one direct call
// (below), or #f.

constexpr size_t PREPARED_STRIDE = 5;
enum prepared_slot_t : size_t { PREP_FORM, PREP_PROC, PREP_MODULE, PREP_BINDINGS, PREP_USES };

SCM lambda_syntax;  // (@ (guile) lambda), whatever the current module binds
SCM begin_sym;
SCM at_sym;
SCM at_at_sym;

// Guile's expression forms: whatever they hold, they define nothing at top
// level, so inside a procedure they mean what they mean at top level.
constexpr const char *plain_syntax_names[] = {
    "and",  "case",  "case-lambda", "cond", "delay",      "do",         "if",
    "lambda", "lambda*", "let",    "let*", "letrec",     "letrec*",    "or",
    "parameterize", "quasiquote", "quote", "set!", "unless", "when", "while", "with-fluids"};
SCM plain_syntax[std::size(plain_syntax_names)];

// Procedures Guile's evaluator runs inline inside procedures, where their
// errors read differently than at top level: a form naming one stays
// top-level, so its error reports read as before.
constexpr const char *inlined_names[] = {
    "car",        "cdr",        "vector-length", "vector-ref", "vector-set!", "variable-ref", "variable-set!",
    "struct-ref", "struct-set!", "struct-vtable", "zero?",      ">",           "<=",           ">=",
    "logtest",    "logbit?"};
SCM inlined[std::size(inlined_names)];

bool names_inlined(SCM form)
{
    for (; scm_is_pair(form); form = SCM_CDR(form))
        if (names_inlined(SCM_CAR(form)))
            return true;
    return std::find(std::begin(inlined), std::end(inlined), form) != std::end(inlined);
}

void make_prepare_symbols()
{
    auto symbol = [](const char *name) { return scm_permanent_object(scm_from_latin1_symbol(name)); };
    begin_sym = symbol("begin");
    at_sym = symbol("@");
    at_at_sym = symbol("@@");
    lambda_syntax = scm_permanent_object(scm_list_3(at_sym, scm_list_1(symbol("guile")), symbol("lambda")));
    for (size_t i = 0; i < std::size(plain_syntax_names); ++i)
        plain_syntax[i] = symbol(plain_syntax_names[i]);
    for (size_t i = 0; i < std::size(inlined_names); ++i)
        inlined[i] = symbol(inlined_names[i]);
}

bool is_root_binding(SCM sym, SCM var) { return scm_is_eq(var, scm_module_variable(scm_the_root_module(), sym)); }

bool is_plain_syntax(SCM sym, SCM var)
{
    return std::find(std::begin(plain_syntax), std::end(plain_syntax), sym) != std::end(plain_syntax) &&
           is_root_binding(sym, var);
}

bool may_define(SCM form);

// A top-level begin splices its forms; an empty one is no expression.
bool begin_may_define(SCM forms)
{
    if (!scm_is_pair(forms))
        return true;
    for (; scm_is_pair(forms); forms = SCM_CDR(forms))
        if (may_define(SCM_CAR(forms)))
            return true;
    return false;
}

// Whether a form, evaluated at top level in the current module, may define
// something there (or splice forms that do), so that it must not be put
// inside a procedure. Anything not known to be an expression may.
bool may_define(SCM form)
{
    if (!scm_is_pair(form))
        return false;
    SCM head = SCM_CAR(form);
    if (scm_is_pair(head))  // ((@ module name) ...) may name any syntax
        return scm_is_eq(SCM_CAR(head), at_sym) || scm_is_eq(SCM_CAR(head), at_at_sym);
    if (!scm_is_symbol(head))
        return false;
    SCM var = scm_module_variable(scm_current_module(), head);
    if (scm_is_false(var) || scm_is_false(scm_variable_bound_p(var)))
        return true;
    if (scm_is_false(scm_macro_p(scm_variable_ref(var))))
        return false;  // a procedure call
    if (scm_is_eq(head, begin_sym) && is_root_binding(head, var))
        return begin_may_define(SCM_CDR(form));
    return !is_plain_syntax(head, var);
}

bool stays_top_level(SCM form) { return may_define(form) || names_inlined(form); }

SCM ref(SCM prepared, size_t form, prepared_slot_t slot) { return SCM_SIMPLE_VECTOR_REF(prepared, form + slot); }

SCM module_bindings(SCM module) { return scm_from_size_t(SCM_HASHTABLE_N_ITEMS(SCM_MODULE_OBARRAY(module))); }

// Notes the state of the module the form's procedure was made in.
void note_module(SCM prepared, size_t form, SCM module)
{
    SCM_SIMPLE_VECTOR_SET(prepared, form + PREP_MODULE, module);
    SCM_SIMPLE_VECTOR_SET(prepared, form + PREP_BINDINGS, module_bindings(module));
    SCM_SIMPLE_VECTOR_SET(prepared, form + PREP_USES, SCM_MODULE_USES(module));
}

bool module_unchanged(SCM prepared, size_t form, SCM module)
{
    return scm_is_eq(ref(prepared, form, PREP_BINDINGS), module_bindings(module)) &&
           scm_is_eq(ref(prepared, form, PREP_USES), SCM_MODULE_USES(module));
}

// Whether the form's procedure may run now as it is.
bool prepared_proc_runs(SCM prepared, size_t form)
{
    SCM module = scm_current_module();
    return scm_is_true(ref(prepared, form, PREP_PROC)) && scm_is_eq(ref(prepared, form, PREP_MODULE), module) &&
           module_unchanged(prepared, form, module);
}

SCM make_proc(SCM form) { return scm_primitive_eval(scm_list_3(lambda_syntax, SCM_EOL, form)); }

// ------------------------------------------------------- direct calls
//
// A text that is one call of pure registered procedures (expr.h) on
// literal strings, integers and booleans or on such calls, like
// (string-upcase (get "name")), runs no Scheme code at all: its plan calls
// the C++ functions straight away, with no crossing. The plan is a vector
// per call: the variable the name was found in, the procedure's index in
// `direct_procs`, then the arguments (a literal, or the plan of a call). It
// runs only while every such variable still holds its procedure, in the
// module and state the procedure of the form was made in (otherwise the
// form runs as usual). A call that fails with a Scheme error runs again as
// usual, so that the error and its report are Guile's own.

struct direct_proc_t {
    SCM subr;
    const tb_scm_proc_t *row;
};
std::vector<direct_proc_t> direct_procs;

constexpr size_t DIRECT_ARGS_MAX = 8;
enum direct_slot_t : size_t { DIRECT_VAR, DIRECT_PROC, DIRECT_ARG0 };

bool is_direct_literal(SCM x) { return scm_is_string(x) || scm_is_exact_integer(x) || scm_is_bool(x); }

int direct_proc_index(SCM proc)
{
    for (size_t i = 0; i < direct_procs.size(); ++i)
        if (scm_is_eq(direct_procs[i].subr, proc))
            return int(i);
    return -1;
}

// run_direct gathers the given arguments (a rest list's too) in an array
// of DIRECT_ARGS_MAX.
bool direct_arity_fits(const tb_scm_proc_t &row, long args)
{
    size_t slots = size_t(row.req + row.opt + row.rest);
    return args >= row.req && (row.rest != 0 || args <= row.req + row.opt) && slots <= DIRECT_ARGS_MAX &&
           args <= long(DIRECT_ARGS_MAX);
}

SCM direct_plan(SCM form, SCM module)
{
    if (!scm_is_pair(form) || !scm_is_symbol(SCM_CAR(form)))
        return SCM_BOOL_F;
    SCM var = scm_module_variable(module, SCM_CAR(form));
    if (scm_is_false(var) || scm_is_false(scm_variable_bound_p(var)))
        return SCM_BOOL_F;
    int index = direct_proc_index(scm_variable_ref(var));
    long args = scm_ilength(SCM_CDR(form));
    if (index < 0 || args < 0 || !direct_arity_fits(*direct_procs[size_t(index)].row, args))
        return SCM_BOOL_F;
    SCM plan = scm_c_make_vector(DIRECT_ARG0 + size_t(args), SCM_BOOL_F);
    SCM_SIMPLE_VECTOR_SET(plan, DIRECT_VAR, var);
    SCM_SIMPLE_VECTOR_SET(plan, DIRECT_PROC, scm_from_int(index));
    size_t at = DIRECT_ARG0;
    for (SCM rest = SCM_CDR(form); scm_is_pair(rest); rest = SCM_CDR(rest)) {
        SCM arg = SCM_CAR(rest);
        if (!is_direct_literal(arg) && scm_is_false(arg = direct_plan(arg, module)))
            return SCM_BOOL_F;
        SCM_SIMPLE_VECTOR_SET(plan, at++, arg);
    }
    return plan;
}

// The plan of a text read as `slots` (the one form's slots, in reverse).
SCM direct_plan_of(SCM slots)
{
    if (scm_ilength(slots) != long(PREPARED_STRIDE) || scm_is_false(scm_list_ref(slots, scm_from_int(3))))
        return SCM_BOOL_F;
    return direct_plan(scm_list_ref(slots, scm_from_int(4)), scm_list_ref(slots, scm_from_int(2)));
}

// Runs a plan into *value; false when it cannot run now or a call failed
// with a Scheme error. Other exceptions pass.
bool run_direct(SCM plan, SCM *value)
{
    const direct_proc_t &proc = direct_procs[size_t(SCM_I_INUM(SCM_SIMPLE_VECTOR_REF(plan, DIRECT_PROC)))];
    if (!scm_is_eq(SCM_VARIABLE_REF(SCM_SIMPLE_VECTOR_REF(plan, DIRECT_VAR)), proc.subr))
        return false;
    const tb_scm_proc_t &row = *proc.row;
    SCM args[DIRECT_ARGS_MAX];
    size_t given = SCM_SIMPLE_VECTOR_LENGTH(plan) - DIRECT_ARG0;
    size_t fixed = size_t(row.req + row.opt);
    for (size_t i = 0; i < given; ++i) {
        SCM arg = SCM_SIMPLE_VECTOR_REF(plan, DIRECT_ARG0 + i);
        if (SCM_I_IS_VECTOR(arg) && !run_direct(arg, &arg))
            return false;
        args[i] = arg;
    }
    for (size_t i = given; i < fixed; ++i)
        args[i] = SCM_UNDEFINED;
    if (row.rest != 0) {
        SCM rest = SCM_EOL;
        for (size_t i = given; i-- > fixed;)
            rest = scm_cons(args[i], rest);
        args[fixed] = rest;
    }
    return row.direct(args, value);
}

// Reads and evaluates every form of a port as read_eval_port does,
// preparing each on the way; yields (last value . prepared text).
SCHEME_FRAME SCM read_eval_prepare(SCM port)
{
    SCM value = SCM_UNSPECIFIED;
    SCM slots = SCM_EOL;  // in reverse
    for (SCM form = scm_read(port); !SCM_EOF_OBJECT_P(form); form = scm_read(port)) {
        SCM module = scm_current_module();
        SCM proc = SCM_BOOL_F;
        if (stays_top_level(form)) {
            value = scm_primitive_eval(form);
        } else {
            proc = make_proc(form);
            value = scm_call_0(proc);
        }
        slots = scm_cons(proc, scm_cons(form, slots));
        slots = scm_cons(SCM_MODULE_USES(module), scm_cons(module_bindings(module), scm_cons(module, slots)));
    }
    slots = scm_cons(direct_plan_of(slots), slots);
    return scm_cons(value, scm_vector(scm_reverse_x(slots, SCM_EOL)));
}

// Evaluates a prepared text; the last form's value.
SCHEME_FRAME SCM eval_prepared(SCM prepared)
{
    SCM value = SCM_UNSPECIFIED;
    size_t len = SCM_SIMPLE_VECTOR_LENGTH(prepared);
    for (size_t form = 0; form + PREPARED_STRIDE <= len; form += PREPARED_STRIDE) {
        SCM module = scm_current_module();
        if (scm_is_false(ref(prepared, form, PREP_PROC)) || !scm_is_eq(ref(prepared, form, PREP_MODULE), module)) {
            value = scm_primitive_eval(ref(prepared, form, PREP_FORM));
            continue;
        }
        if (!module_unchanged(prepared, form, module))
            SCM_SIMPLE_VECTOR_SET(prepared, form + PREP_PROC, make_proc(ref(prepared, form, PREP_FORM)));
        value = scm_call_0(ref(prepared, form, PREP_PROC));
        note_module(prepared, form, module);
    }
    return value;
}

// The prepared texts by handle slot, in one protected vector. A free slot
// holds the number of the next free one; -1 ends that chain.
SCM prepared_slots = SCM_BOOL_F;
int free_prepared_slot = -1;

void grow_prepared_slots()
{
    size_t old_len = scm_is_true(prepared_slots) ? SCM_SIMPLE_VECTOR_LENGTH(prepared_slots) : 0;
    size_t new_len = old_len == 0 ? 64 : old_len * 2;
    SCM grown = scm_gc_protect_object(scm_c_make_vector(new_len, SCM_BOOL_F));
    for (size_t i = 0; i < old_len; ++i)
        SCM_SIMPLE_VECTOR_SET(grown, i, SCM_SIMPLE_VECTOR_REF(prepared_slots, i));
    for (size_t i = new_len; i-- > old_len;) {
        SCM_SIMPLE_VECTOR_SET(grown, i, scm_from_int(free_prepared_slot));
        free_prepared_slot = int(i);
    }
    if (old_len != 0)
        scm_gc_unprotect_object(prepared_slots);
    prepared_slots = grown;
}

int take_prepared_slot(SCM prepared)
{
    if (free_prepared_slot < 0)
        grow_prepared_slots();
    int slot = free_prepared_slot;
    free_prepared_slot = scm_to_int(SCM_SIMPLE_VECTOR_REF(prepared_slots, slot));
    SCM_SIMPLE_VECTOR_SET(prepared_slots, slot, prepared);
    return slot;
}

void release_prepared_slot(int slot)
{
    SCM_SIMPLE_VECTOR_SET(prepared_slots, slot, scm_from_int(free_prepared_slot));
    free_prepared_slot = slot;
}

// Guile's own text of an exception, written as its REPL would.
SCM describe_exception(SCM exn)
{
    SCM port = scm_open_output_string();
    scm_call_4(lookup("print-exception"), port, SCM_BOOL_F, exception_kind(exn), exception_args(exn));
    return scm_get_output_string(port);
}

SCM read_eval_proc;
SCM read_eval_prepare_proc;
SCM eval_prepared_proc;
SCM apply_proc;
SCM describe_proc;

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

bool evaluation_position(tb_source_position_t *pos)
{
    if (eval_position.file == nullptr)
        return false;
    *pos = {eval_position.file, eval_position.line};
    return true;
}

// Before main: a fatal error may come from any evaluation.
[[maybe_unused]] const bool position_registered = (set_evaluation_position_source(evaluation_position), true);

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

std::string error_report(const std::string &guile_text)
{
    std::string report;
    if (eval_position.file != nullptr)
        report = tb_scm_error_heading(eval_position.file, eval_position.line, eval_position.expr);
    report += guile_text;
    if (report.empty() || report.back() != '\n')
        report += '\n';
    return report;
}

// The raw outcome of a guarded call (see the guard above); `raised` holds
// the Scheme exception when one ended it.
crossing_t guarded_call(SCM proc, SCM arg)
{
    crossing_t c{proc, arg, prompt_tag, SCM_UNDEFINED, active_crossing};
    active_crossing = &c;
    if (guile_thread != nullptr)
        run_under_own_root(&c);
    else
        scm_c_with_continuation_barrier(run_guarded, &c);
    active_crossing = c.outer;
    return c;
}

int exit_status(SCM args)
{
    if (!scm_is_pair(args) || scm_is_eq(SCM_CAR(args), SCM_BOOL_T))
        return 0;
    SCM status = SCM_CAR(args);
    return scm_is_signed_integer(status, INT_MIN, INT_MAX) ? scm_to_int(status) : 1;
}

[[noreturn]] void throw_scheme_exception(SCM exn)
{
    if (scm_is_eq(exception_kind(exn), scm_from_latin1_symbol("quit")))
        throw tb_exit_request{exit_status(exception_args(exn))};
    SCM text = guarded_call(describe_proc, exn).outcome;
    if (scm_is_eq(text, prompt_tag))
        text = SCM_BOOL_F;
    throw tb_scheme_error{error_report(scm_is_string(text) ? tb_scm_to_text(text) : "(an unprintable Scheme error)")};
}

SCM cross_into_scheme(SCM proc, SCM arg)
{
    crossing_t c = guarded_call(proc, arg);
    if (!scm_is_eq(c.outcome, prompt_tag))
        return c.outcome;
    if (pending_exception)
        std::rethrow_exception(std::exchange(pending_exception, nullptr));
    if (!SCM_UNBNDP(c.raised))
        throw_scheme_exception(c.raised);
    throw tb_scheme_error{error_report("Scheme code left its evaluation by a non-local exit")};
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

SCM documentation_key()
{
    static SCM key = scm_permanent_object(scm_from_latin1_symbol("documentation"));
    return key;
}

// Each procedure carries its registry summary as its docstring, for
// procedure-documentation in templates.
void register_procedures(std::span<const tb_scm_proc_t> procs)
{
    for (const tb_scm_proc_t &p : procs)
        tb_scm_define_proc(p);
}

// -------------------------------------------------- the lazy prelude
//
// The prelude's procedures are defined the first time their name is looked
// up: a module with a binder sits at the end of the user module's uses, so
// only names found nowhere else reach it. Plain C: nothing here needs
// unwinding if Guile leaves.

SCM user_module;
std::span<const tb_scm_lazy_def_t> lazy_defs;
std::vector<SCM> lazy_names;      // permanent symbols, parallel to the table
std::vector<char> lazy_pending;   // 1 until the definition was evaluated

// A procedure the prelude defines gets its summary as docstring; the ones
// imported from Guile's modules keep their own.
void set_prelude_docstring(SCM var, const tb_scm_lazy_def_t &def)
{
    if (scm_is_false(var) || std::strncmp(def.text, "\n(define (", 10) != 0)
        return;
    SCM proc = scm_variable_ref(var);
    if (scm_is_true(scm_procedure_p(proc)))
        scm_set_procedure_property_x(proc, documentation_key(), scm_from_latin1_string(def.summary));
}

SCM lazy_binder(SCM, SCM sym, SCM define_p)
{
    if (scm_is_true(define_p))
        return SCM_BOOL_F;
    const std::span<const tb_scm_lazy_def_t> defs = lazy_defs;
    for (size_t i = 0; i < defs.size(); ++i) {
        if (!lazy_pending[i] || !scm_is_eq(lazy_names[i], sym))
            continue;
        lazy_pending[i] = 0;  // before evaluating: the definition looks its name up
        scm_eval(scm_read(scm_open_input_string(scm_from_latin1_string(defs[i].text))), user_module);
        SCM var = scm_module_variable(user_module, sym);
        set_prelude_docstring(var, defs[i]);
        return var;
    }
    return SCM_BOOL_F;
}

void install_lazy_prelude(std::span<const tb_scm_lazy_def_t> defs)
{
    user_module = scm_permanent_object(scm_current_module());
    lazy_defs = defs;
    for (const tb_scm_lazy_def_t &d : defs) {
        lazy_names.push_back(scm_permanent_object(scm_from_latin1_symbol(d.name)));
        lazy_pending.push_back(1);
    }
    SCM binder = scm_c_make_gsubr("tembrel-prelude-binder", 3, 0, 0, reinterpret_cast<scm_t_subr>(&lazy_binder));
    SCM lazy = scm_call_3(lookup("make-module"), SCM_INUM0, SCM_EOL, binder);
    scm_call_2(lookup("module-use!"), user_module, lazy);
}

// libgc starts with a small heap, and every collection marks all of
// Guile's own boot heap: a larger heap up front makes collections rare
// (a third of the time of an expression-heavy run otherwise).
void enlarge_gc_heap()
{
    constexpr size_t wanted = size_t(16) << 20;
    size_t now = GC_get_heap_size();
    if (std::getenv("GC_INITIAL_HEAP_SIZE") == nullptr && now < wanted)
        GC_expand_hp(wanted - now);
}

// The reader's curly-infix option, where this Guile has it.
void enable_curly_infix()
{
    try {
        tb_scm_apply(lookup("read-enable"), scm_list_1(scm_from_latin1_symbol("curly-infix")));
    } catch (const tb_scheme_error &) {
    }
}

}  // namespace

// ---------------------------------------------------------------- boot

void tb_scm_define_proc(const tb_scm_proc_t &row)
{
    SCM subr = scm_c_define_gsubr(row.name, row.req, row.opt, row.rest, row.subr);
    scm_set_procedure_property_x(subr, documentation_key(), scm_from_latin1_string(row.summary));
    if (row.pure)
        direct_procs.push_back({scm_permanent_object(subr), &row});
}

void tb_init(std::span<const tb_scm_proc_t> procs, std::span<const tb_scm_lazy_def_t> prelude)
{
    enlarge_gc_heap();
    probe_continuation_roots();
    prompt_tag = scm_permanent_object(scm_call_1(lookup("make-prompt-tag"), scm_from_latin1_string("tembrel")));
    call_with_prompt_proc = scm_permanent_object(lookup("call-with-prompt"));
    with_exception_handler_proc = scm_permanent_object(lookup("with-exception-handler"));
    abort_proc = scm_permanent_object(lookup("abort-to-prompt"));
    guard_body_proc = make_subr("tembrel-guard", 0, 0, reinterpret_cast<void *>(&guard_body));
    guard_handler_proc = make_subr("tembrel-guard-handler", 1, 1, reinterpret_cast<void *>(&guard_handler));
    exception_handler_proc = make_subr("tembrel-exception-handler", 1, 0, reinterpret_cast<void *>(&exception_handler));
    program_exception_handler_proc =
        make_subr("tembrel-program-exception-handler", 1, 0, reinterpret_cast<void *>(&program_exception_handler));
    program_body_proc = make_subr("tembrel-program", 0, 0, reinterpret_cast<void *>(&run_program_body));
    apply_thunk_proc = make_subr("tembrel-apply-thunk", 0, 0, reinterpret_cast<void *>(&apply_thunk));
    read_eval_proc = make_subr("tembrel-read-eval", 1, 0, reinterpret_cast<void *>(&read_eval_port));
    read_eval_prepare_proc = make_subr("tembrel-read-eval-prepare", 1, 0, reinterpret_cast<void *>(&read_eval_prepare));
    eval_prepared_proc = make_subr("tembrel-eval-prepared", 1, 0, reinterpret_cast<void *>(&eval_prepared));
    make_prepare_symbols();
    apply_proc = make_subr("tembrel-apply", 1, 0, reinterpret_cast<void *>(&apply_pair));
    describe_proc = make_subr("tembrel-describe", 1, 0, reinterpret_cast<void *>(&describe_exception));
    register_procedures(procs);
    install_lazy_prelude(prelude);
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

// The prelude's procedures come on first use (see install_lazy_prelude). Guile 3 records source positions by default and
// runs no before-error hook outside its REPL (the bridge adds the template
// position to every error report itself), and it has no separate debugging
// module: nothing is loaded for them. (ice-9 stack-catch) is imported when a
// template first names stack-catch.
void init_scm()
{
    libguile_ver = cx_strdup(tb_scm_to_text(scm_version()).c_str());
    tb_check_guile_version(libguile_ver);
    enable_curly_infix();
}

// ------------------------------------------------------- C++ to Scheme

namespace {

void trace_eval(const char *expr, const char *file, int line)
{
    if (tracing(TRACE_EVERYTHING))
        std::fprintf(trace_fp, "eval from file %s line %d:\n%s\n", file, line, expr);
}

// An input port on `expr` whose positions start at `file` and `line`. Text
// nested deeper than Guile's reader and expander can take ends the run.
SCM text_port(const char *expr, const char *file, int line)
{
    if (tb_scheme_nests_deeper(expr, MAX_SCHEME_DEPTH))
        tb_abend_at(aprf_str("Scheme text in %s line %d nests lists more than %d deep", file, line,
                             MAX_SCHEME_DEPTH));
    SCM port = scm_open_input_string(tb_scm_from_text(expr));
    scm_set_port_filename_x(port, cached_file_name(file));
    scm_set_port_line_x(port, scm_from_int(line - 1));  // Guile counts lines from 0
    scm_set_port_column_x(port, SCM_INUM0);
    return port;
}

}  // namespace

SCM tb_scm_c_eval_string_from_file_line(const char *expr, const char *file, int line)
{
    trace_eval(expr, file, line);
    SCM port = text_port(expr, file, line);
    eval_position_scope here({file, line, expr});
    return cross_into_scheme(read_eval_proc, port);
}

SCM tb_scm_eval_prepared(tb_scm_prepared &prepared, const char *expr, const char *file, int line)
{
    trace_eval(expr, file, line);
    if (!prepared) {
        SCM port = text_port(expr, file, line);
        eval_position_scope here({file, line, expr});
        SCM value_and_prepared = cross_into_scheme(read_eval_prepare_proc, port);
        prepared.slot_ = take_prepared_slot(SCM_CDR(value_and_prepared));
        return SCM_CAR(value_and_prepared);
    }
    SCM text = SCM_SIMPLE_VECTOR_REF(prepared_slots, prepared.slot_);
    eval_position_scope here({file, line, expr});
    if (SCM_SIMPLE_VECTOR_LENGTH(text) == PREPARED_STRIDE + 1 && prepared_proc_runs(text, 0)) {
        SCM plan = SCM_SIMPLE_VECTOR_REF(text, PREPARED_STRIDE);
        SCM value = SCM_UNDEFINED;
        if (scm_is_true(plan) && run_direct(plan, &value))
            return value;
        return cross_into_scheme(ref(text, 0, PREP_PROC), SCM_UNDEFINED);
    }
    return cross_into_scheme(eval_prepared_proc, text);
}

tb_scm_prepared &tb_scm_prepared::operator=(tb_scm_prepared &&other) noexcept
{
    if (this != &other) {
        if (slot_ >= 0)
            release_prepared_slot(slot_);
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

tb_scm_prepared::~tb_scm_prepared()
{
    if (slot_ >= 0)
        release_prepared_slot(slot_);
}

SCM tb_scm_apply(SCM proc, SCM args) { return cross_into_scheme(apply_proc, scm_cons(proc, args)); }

void tb_scm_run_program(void (*body)(void *), void *data)
{
    program_t program{body, data, nullptr};
    program_t *outer = std::exchange(running_program, &program);
    bool installed = std::exchange(program_handler_installed, active_crossing == nullptr);
    scm_call_2(with_exception_handler_proc, program_exception_handler_proc, program_body_proc);
    program_handler_installed = installed;
    running_program = outer;
    if (program.thrown)
        std::rethrow_exception(program.thrown);
}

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

bool tb_scm_narrow_chars(SCM s, std::string_view *chars)
{
    if (!scm_is_eq(scm_string_bytes_per_char(s), SCM_I_MAKINUM(1)))
        return false;
    *chars = std::string_view(scm_i_string_chars(s), scm_c_string_length(s));
    return true;
}

char *tb_scm2zchars(SCM s, const char *type)
{
    static char empty[1] = "";
    if (!scm_is_string(s))
        tb_abend_at(aprf_str("ERROR: %s is not a string\n", type));
    std::string wide;
    std::string_view chars;
    if (!tb_scm_narrow_chars(s, &chars))
        chars = wide = tb_scm_to_text(s);
    if (chars.empty())
        return empty;
    char *buf = static_cast<char *>(xscribble_get(ptrdiff_t(chars.size()) + 1));
    std::memcpy(buf, chars.data(), chars.size());
    buf[chars.size()] = '\0';
    return buf;
}

tb_scm_type_t tb_scm_type_e(SCM s)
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
    std::string_view narrow;
    if (tb_scm_narrow_chars(s, &narrow))
        return std::string(narrow);
    size_t len = 0;
    std::unique_ptr<char, decltype(&std::free)> chars(
        scm_to_stringn(s, &len, "ISO-8859-1", SCM_FAILED_CONVERSION_QUESTION_MARK), &std::free);
    return std::string(chars.get(), len);
}

std::string tb_scm_error_heading(const char *file, int line, const char *expr)
{
    return aprf_str("\nGuile/Scheme evaluation error in %s line %d:  %s\n", file, line, expr != nullptr ? expr : "");
}

const char *tb_scm_eval_file() { return eval_position.file; }

int tb_scm_eval_line() { return eval_position.line; }
