// The display text of Scheme values: what an expression inserts for a
// value of each type.
#include "guile/scmDisplay.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "guile/expGuile.h"
#include "run/position.h"
#include "run/tembrel.h"

namespace {

// The display buffer for booleans, characters, numbers and procedures.
char display_buf[48];

const char *number_display(SCM num)
{
    // Negative, fractional and larger values are turned away here, before scm_to_ulong could raise
    // its own Scheme error past the C++ frames.
    if (!scm_is_unsigned_integer(num, 0, 4294967295UL)) {
        tb_source_position_t pos = tb_current_position();
        std::string shown = tb_scm_to_text(scm_number_to_string(num, SCM_UNDEFINED));
        throw tb_scheme_error{tb_scm_error_heading(pos.file, pos.line, last_scm_cmd) +
                              aprf_str("In procedure scm2display: Value out of range 0 to 4294967295: %s\n",
                                       shown.c_str())};
    }
    // to_chars writes no terminator, so one byte is held back for it; the largest value needs only
    // 10 digits.
    char *end = std::to_chars(display_buf, display_buf + sizeof display_buf - 1, scm_to_ulong(num)).ptr;
    *end = '\0';
    return display_buf;
}

}  // namespace

const char *scm2display(SCM s)
{
    switch (tb_scm_type_e(s)) {
    case GH_TYPE_BOOLEAN:
        return scm_is_true(s) ? "1" : "0";
    case GH_TYPE_SYMBOL:
        return tb_scm2zchars(scm_symbol_to_string(s), "SCM Result");
    case GH_TYPE_STRING:
        return tb_scm2zchars(s, "SCM Result");
    case GH_TYPE_CHAR: {
        scm_t_wchar ch = SCM_CHAR(s);
        // Codes up to 255 become that single byte, and anything higher shows as '?'. The result
        // shares display_buf with numbers and procedures, so the next of these overwrites it.
        display_buf[0] = ch < 256 ? char(ch) : '?';
        display_buf[1] = '\0';
        return display_buf;
    }
    case GH_TYPE_VECTOR:
        return "** Vector **";
    case GH_TYPE_PAIR:
        return "** Pair **";
    case GH_TYPE_NUMBER:
        return number_display(s);
    case GH_TYPE_PROCEDURE:
        // Even a 16-digit address gives 34 characters plus the terminator, which fits the 48
        // bytes.
        std::snprintf(display_buf, sizeof display_buf, "** Procedure 0x%08lX **",
                      static_cast<unsigned long>(SCM_UNPACK(s)));
        return display_buf;
    case GH_TYPE_LIST:
        return "** LIST **";
    // A value of any other type inserts nothing and is not an error.
    default:
        return "";
    }
}
