// Allocation that ends the run on failure, formatting into new strings, and
// the file-system error report built with it.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "run/tembrel.h"
#include "snv.h"

namespace {

[[noreturn]] void alloc_failed() { std::exit(EXIT_FAILURE); }

}  // namespace

void *cx_malloc(size_t sz)
{
    void *res = std::malloc(sz == 0 ? 1 : sz);
    if (res == nullptr) {
        std::fprintf(stderr, "malloc of %zd bytes failed\n", static_cast<ssize_t>(sz));
        alloc_failed();
    }
    return res;
}

void *cx_realloc(void *p, size_t sz)
{
    void *res = std::realloc(p, sz == 0 ? 1 : sz);
    if (res == nullptr) {
        std::fprintf(stderr, "realloc of %zd bytes at %p failed\n", static_cast<ssize_t>(sz), p);
        alloc_failed();
    }
    return res;
}

char *cx_strdup(const char *s)
{
    char *res = strdup(s);
    if (res == nullptr) {
        std::fprintf(stderr, "strdup of %d byte string failed\n", static_cast<int>(std::strlen(s)));
        alloc_failed();
    }
    return res;
}

namespace {

[[noreturn]] void format_failed(const char *fmt)
{
    char msg[512];
    std::snprintf(msg, sizeof msg, "could not allocate for or formatting failed on:\n%s", fmt);
    tb_abend_at(msg);
}

// The formatted text in allocated memory and its length, which counts any
// NUL bytes a %c put inside.
char *vaprf(size_t *len, const char *fmt, va_list ap)
{
    char *res = nullptr;
    int n = snv_vasprintf(&res, fmt, ap);
    if (n < 0 || res == nullptr)
        format_failed(fmt);
    *len = static_cast<size_t>(n);
    return res;
}

}  // namespace

char *aprf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    size_t len;
    char *res = vaprf(&len, fmt, ap);
    va_end(ap);
    return res;
}

std::string aprf_str(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    size_t len;
    char *res = vaprf(&len, fmt, ap);
    va_end(ap);
    std::string txt(res, len);
    std::free(res);
    return txt;
}

void tb_fserr(const char *op, const char *fname)
{
    int err = errno;
    tb_abend_at(aprf_str("fserr %d: cannot %s %s:  %s\n", err, op, fname, std::strerror(err)));
}
