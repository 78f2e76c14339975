// Messages of the library.
#include "report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

static void vreport(const cx_options_t *opts, const char *fmt, va_list ap)
{
    // Flushes pending normal output first, so it comes before the message when both streams go to
    // the same place.
    fflush(stdout);
    fprintf(stderr, "%s: ", opts->pzProgName != nullptr ? opts->pzProgName : program_invocation_short_name);
    if (!opts->ox_where.empty())
        fprintf(stderr, "%s: ", opts->ox_where.c_str());
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
}

void cx_error(const cx_options_t *opts, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vreport(opts, fmt, ap);
    va_end(ap);
}

// For option procedures, which return no result: the mark set here is how cx_apply learns that it
// must undo the occurrence and return false.
void cx_fail(cx_options_t *opts, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vreport(opts, fmt, ap);
    va_end(ap);
    opts->ox_failed = true;
}

std::string cx_opt_name(const cx_desc_t &od)
{
    if (od.od_name != nullptr)
        return od.od_name;
    return std::string("-") + od.od_flag;
}
