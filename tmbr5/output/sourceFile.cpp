// Reading an input file whole: outputs are stamped no older than it, and
// it becomes a make dependency while a dependency file is written.
#include "output/sourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "output/tbDep.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"

namespace {

// Closes the descriptor on every way out of load_file's scope once the open has succeeded, the
// early return after a failed fstat included.
struct fd_closer {
    int fd;
    ~fd_closer() { close(fd); }
};

// The text comes from cx_malloc and its final owner calls free(), so delete[] would not match.
struct free_deleter {
    void operator()(char *p) const { std::free(p); }
};
using heap_text = std::unique_ptr<char, free_deleter>;

// Needs size + 1 bytes at `text`; read may deliver less than asked, hence the loop.
void read_all(int fd, char *text, size_t size, const char *fname)
{
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, text + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // End of file before `size` bytes means the file shrank after fstat; read sets no
            // errno then, so 0 is reported. With 60 of 100 bytes read, the message says 40.
            int err = n == 0 ? 0 : errno;
            std::fprintf(stderr, "Error %d (%s) reading %zu bytes of %s\n", err, std::strerror(err),
                         size - got, fname);
            tb_abend_at("read failure");
        }
        got += static_cast<size_t>(n);
    }
    text[size] = '\0';
}

}  // namespace

char *load_file(const char *fname, size_t *len)
{
    int fd = open(fname, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    fd_closer closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0)
        return nullptr;
    size_t size = static_cast<size_t>(st.st_size);
    heap_text text(static_cast<char *>(cx_malloc(size + 1)));
    raise_outfile_time(st);
    read_all(fd, text.get(), size, fname);
    if (dep_fp != nullptr)
        add_source_file(fname);
    if (len != nullptr)
        *len = size;
    // Until here an early exit frees the text; now the caller owns it.
    return text.release();
}

void tb_reject_nul_bytes(const char *text, size_t len, const char *what, const char *fname)
{
    const char *nul = static_cast<const char *>(std::memchr(text, '\0', len));
    if (nul == nullptr)
        return;
    int line = 1;
    // Newlines before the NUL give its line: "a\nb\0" yields 2.
    for (const char *p = text; p < nul; p++)
        line += *p == '\n';
    tb_abend_at(aprf_str("%s Error:  NUL byte in %s in %s on line %d\n", tb_prog_name(), what, fname, line));
}
