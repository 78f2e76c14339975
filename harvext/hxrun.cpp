// Fatal errors and the exit clean-up.
#include "hxrun.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "opts.h"

// Ends the run on fatal errors and loads source files whole. die and fserr_die print their message
// through vreport and leave through hx_exit, which runs the registered clean-up before exit.
// loadFile uses the same routines, so its callers handle just the case of a file that did not
// open.
time_t modtime = 0;

namespace {

// Initialised with a constant, so the null is in place before a start-up initialiser in another
// source file can register its clean-up.
void (*exit_cleanup)() = nullptr;

constexpr size_t MIN_SOURCE_SIZE = 16;

struct file_closer {
    void operator()(FILE *fp) const { fclose(fp); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

void vreport(const char *head, const char *fmt, va_list ap)
{
    // The head is printed with fputs, so a "%" in the program name is not taken as a format.
    fputs(head, stderr);
    vfprintf(stderr, fmt, ap);
}

} // namespace

void set_exit_cleanup(void (*cleanup)()) { exit_cleanup = cleanup; }

const char *hx_prog_name()
{
    return harvextOptions.pzProgName ? harvextOptions.pzProgName : "harvext";
}

void hx_exit(int status)
{
    if (exit_cleanup != nullptr)
        exit_cleanup();
    exit(status);
}

void die(const char *fmt, ...)
{
    std::string head = std::string(hx_prog_name()) + " error:  ";
    va_list ap;
    va_start(ap, fmt);
    vreport(head.c_str(), fmt, ap);
    va_end(ap);
    hx_exit(1);
}

void fserr_die(const char *fmt, ...)
{
    // Saved first, since the calls below may change errno.
    int err = errno;
    char head[512];
    snprintf(head, sizeof head, "%s fserr %d (%s):  ", hx_prog_name(), err, strerror(err));
    va_list ap;
    va_start(ap, fmt);
    vreport(head, fmt, ap);
    va_end(ap);
    hx_exit(1);
}

std::optional<std::string> loadFile(const char *fname)
{
    // The "e" closes the descriptor on exec, so a started program does not inherit it.
    file_ptr fp(fopen(fname, "rbe"));
    // errno is still that of fopen, and processFile reports it.
    if (!fp)
        return std::nullopt;
    struct stat sb;
    if (fstat(fileno(fp.get()), &sb) != 0)
        fserr_die("stat-ing %s\n", fname);
    if (!S_ISREG(sb.st_mode)) {
        fprintf(stderr, "error file %s is not a regular file\n", fname);
        hx_exit(1);
    }
    if (size_t(sb.st_size) < MIN_SOURCE_SIZE)
        die("Error file %s only contains %d bytes.\n\tit cannot contain tembrel definitions\n",
            fname, int(sb.st_size));

    std::string text;
    try {
        text.resize(size_t(sb.st_size));
    } catch (const std::bad_alloc &) {
        die("Error: could not allocate %d bytes\n", int(sb.st_size + 1));
    }
    size_t have = 0;
    while (have < text.size()) {
        size_t got = fread(text.data() + have, 1, text.size() - have, fp.get());
        if (got == 0) {
            // An early end of file, as when the file shrank after fstat, sets no errno, so EIO
            // stands in.
            if (!ferror(fp.get()))
                errno = EIO;
            fserr_die("reading file %s\n", fname);
        }
        have += got;
    }
    // The text ends at its first NUL byte, as every scan of it does.
    text.resize(strlen(text.c_str()));
    return text;
}
