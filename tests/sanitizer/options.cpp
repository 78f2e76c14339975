// Run-time options of a sanitized build, built into every program and test
// program so that a plain `ctest` (or a program run by hand) checks the
// same way CI does. ASAN_OPTIONS and friends in the environment still win.
//
// Guile's collector finds live objects by scanning the stacks
// conservatively. With use-after-return detection ASan moves locals into
// fake frames on a heap of its own, which the collector never scans:
// objects referenced only from there would be freed under the code still
// using them. So that detection stays off; everything else is on, leaks
// included.
//
// Allocations are traced back with the slower unwinder: the frame-pointer
// one stops in the C library (built without frame pointers), and a leak
// of Guile's own made through it (iconv_open, vasprintf) would then name
// no library to suppress it by.

extern "C" {

const char *__asan_default_options()
{
    return "detect_stack_use_after_return=0:detect_leaks=1:fast_unwind_on_malloc=0"
           ":strict_string_checks=1:check_initialization_order=1";
}

// Only Guile's and libgc's own allocations are suppressed (lsan.supp).
const char *__lsan_default_options() { return "suppressions=" TEMBREL_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
}
