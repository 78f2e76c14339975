#include "run/stackRoom.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>

#include "run/tembrel.h"

namespace {

// Kept free below the deepest template level: Guile's evaluator, the C
// library and the fatal-error report run there. Guile itself reports a
// stack overflow (and may abort) once about four fifths of the stack are in
// use, so a quarter of it stays free, and never less than this (nor more
// than half of a small stack).
constexpr uintptr_t MIN_RESERVE = 256 * 1024;
// Without a limit Guile stops at a little over a megabyte.
constexpr uintptr_t SIZE_UNLIMITED = 1024 * 1024;

// The lowest address the calling thread's stack may use for template
// levels, or 0 when the system does not say.
uintptr_t stack_floor()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void *low = nullptr;
    size_t size = 0;
    int rc = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    struct rlimit lim;
    if (rc != 0 || getrlimit(RLIMIT_STACK, &lim) != 0)
        return 0;
    uintptr_t top = reinterpret_cast<uintptr_t>(low) + size;
    if (lim.rlim_cur == RLIM_INFINITY)
        size = SIZE_UNLIMITED;
    uintptr_t reserve = std::min(std::max(size / 4, MIN_RESERVE), size / 2);
    return top - size + reserve;
}

}  // namespace

void tb_check_stack_room()
{
    static const uintptr_t floor = stack_floor();
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The stack grows down on every platform this runs on.
    if (here < floor)
        tb_abend_at("blocks and invocations nested too deep for the stack");
}
