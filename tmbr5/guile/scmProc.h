// C++ procedures that Scheme calls: the registry row a procedure is
// registered by, the trampolines that put it behind Guile's C calling
// convention, and argument decoding for its implementation.
//
// Writing such a procedure: a plain C++ function taking and returning SCM
// (one SCM per required and optional argument, one more for the rest
// list). Inside it, decode and check every argument first, with the
// tb_arg_* helpers below (they throw C++ exceptions, which the trampoline
// turns into Scheme errors). Call no libguile function that can raise a
// Scheme error while an object with a destructor is alive; to run Scheme
// code go through the bridge (expGuile.h). An optional argument left out is
// SCM_UNDEFINED (tb_arg_given); a procedure with nothing to return yields
// SCM_UNDEFINED so that an expression built on it inserts no text.
// Registering it is one TB_SCM_PROC row in library/expr.cpp.
//
// Layer: guile (what it owns and may use: guile/expGuile.h).
#ifndef TMBR5_SCMPROC_H
#define TMBR5_SCMPROC_H

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "guile/expGuile.h"

// ----------------------------------------------------- argument decoding

inline bool tb_arg_given(SCM arg) { return !SCM_UNBNDP(arg); }

// A string argument at 1-based `pos`, byte for byte. Anything else is a
// wrong-type Scheme error.
std::string tb_arg_string(SCM arg, int pos);
// The same, as a NUL-terminated copy in scratch space.
char *tb_arg_zchars(SCM arg, int pos);
// An exact integer argument that fits a long.
long tb_arg_long(SCM arg, int pos);

[[noreturn]] void tb_arg_wrong_type(SCM arg, int pos, const char *expected);

// --------------------------------------------------------- trampolines

namespace tb_scm_detail {

// A procedure name usable as a template argument.
template <std::size_t N>
struct fixed_name {
    char text[N];
    constexpr fixed_name(const char (&s)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};

template <fixed_name Name, auto F>
struct trampoline;

// The C entry Guile calls. It catches everything the C++ function throws;
// only after the catch block has ended, so that no destructor is pending in
// this frame, does it leave through Guile's non-local exit.
template <fixed_name Name, typename... A, SCM (*F)(A...)>
struct trampoline<Name, F> {
    static SCM call(A... args)
    {
        SCM result = SCM_UNDEFINED;
        bool failed = false;
        try {
            result = F(args...);
        } catch (...) {
            keep_current_exception();
            failed = true;
        }
        if (failed)
            resume_in_scheme(Name.text);
        return result;
    }

    template <std::size_t... I>
    static SCM apply(const SCM *args, std::index_sequence<I...>)
    {
        return F(args[I]...);
    }

    // The call from C++ (tb_scm_proc_t::direct).
    static bool direct(const SCM *args, SCM *result)
    {
        try {
            *result = apply(args, std::index_sequence_for<A...>{});
            return true;
        } catch (const tb_scm_misc_error &) {
        } catch (const tb_scm_wrong_type &) {
            bad_arg = SCM_BOOL_F;
        }
        return false;
    }
};

template <fixed_name Name, int Req, int Opt, int Rest, bool Pure, typename... A, SCM (*F)(A...)>
tb_scm_proc_t make_row(std::integral_constant<SCM (*)(A...), F>, const char *summary)
{
    static_assert(Req >= 0 && Opt >= 0 && (Rest == 0 || Rest == 1));
    static_assert(sizeof...(A) == Req + Opt + Rest,
                  "the arity of a registry row must match its C++ function");
    return {Name.text, Req, Opt, Rest, reinterpret_cast<scm_t_subr>(&trampoline<Name, F>::call), summary,
            &trampoline<Name, F>::direct, Pure};
}

}  // namespace tb_scm_detail

// One registry row: Scheme name, required/optional/rest counts, function,
// one-sentence summary.
#define TB_SCM_PROC(name, req, opt, rest, fn, summary)                     \
    tb_scm_detail::make_row<name, req, opt, rest, false>(                  \
        std::integral_constant<decltype(&fn), &fn>{}, summary)
// The same for a pure procedure (see tb_scm_proc_t::pure).
#define TB_SCM_PURE(name, req, opt, rest, fn, summary)                     \
    tb_scm_detail::make_row<name, req, opt, rest, true>(                   \
        std::integral_constant<decltype(&fn), &fn>{}, summary)

#endif
