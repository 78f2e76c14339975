// Argument decoding for the C++ procedures that Scheme calls.
#include "guile/scmProc.h"

#include <climits>

// ------------------------------------------------------ argument decoding

void tb_arg_wrong_type(SCM arg, int pos, const char *expected)
{
    // The exception carries only the position and the expected type, so the offending value is
    // left in bad_arg before the throw.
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
    // Checking type and range first means scm_to_long cannot raise a Scheme error; an inexact 2.0
    // is refused too.
    if (!scm_is_signed_integer(arg, LONG_MIN, LONG_MAX))
        tb_arg_wrong_type(arg, pos, "exact integer");
    return scm_to_long(arg);
}
