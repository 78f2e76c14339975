// Path expansion and whole-file text.
#include "paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "carvex.h"

namespace {

std::string &pkg_data_dir()
{
    // A function-local static is built on first use, so the setter and the readers share one
    // string whatever order static objects are initialised in.
    static std::string dir;
    return dir;
}

bool is_name_char(char c)
{
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The program file as run: its path when that has a directory part, else
// the first PATH entry that holds it.
bool program_file(const char *prog_path, std::string *file)
{
    if (prog_path == nullptr || *prog_path == '\0')
        return false;
    if (strchr(prog_path, '/') != nullptr) {
        *file = prog_path;
        return true;
    }
    const char *path = getenv("PATH");
    if (path == nullptr)
        return false;
    for (const char *p = path;; ++p) {
        const char *end = strchr(p, ':');
        std::string entry = end != nullptr ? std::string(p, end) : std::string(p);
        if (entry.empty())
            entry = ".";
        std::string candidate = entry + '/' + prog_path;
        if (access(candidate.c_str(), X_OK) == 0) {
            *file = candidate;
            return true;
        }
        if (end == nullptr)
            return false;
        p = end;
    }
}

// The directory that really holds the program: run through a symbolic
// link, its data still lies beside the installed program, not the link.
bool program_dir(const char *prog_path, std::string *dir)
{
    std::string file;
    if (!program_file(prog_path, &file))
        return false;
    if (char *real = realpath(file.c_str(), nullptr)) {
        file = real;
        free(real);
    }
    size_t slash = file.rfind('/');
    *dir = slash == 0 ? "/" : file.substr(0, slash);
    return true;
}

// The text a leading "$..." stands for and the rest of the path after it.
bool expand_head(const char *path, const char *prog_path, std::string *head, const char **rest)
{
    if (path[1] == '$') {
        *rest = path + 2;
        return program_dir(prog_path, head);
    }
    if (path[1] == '@') {
        *rest = path + 2;
        *head = pkg_data_dir();
        return !head->empty();
    }
    const char *end = path + 1;
    while (is_name_char(*end))
        ++end;
    // A "$" with no name after it, as in "$/x", fails instead of being taken literally.
    if (end == path + 1)
        return false;
    std::string name(path + 1, end);
    const char *value = getenv(name.c_str());
    // An unset variable fails the expansion; one set to nothing gives an empty head.
    if (value == nullptr)
        return false;
    *head = value;
    *rest = end;
    return true;
}

// The whole content of fd in new heap memory with a NUL after it; the size
// known from fstat is only a first guess, so a growing file is read whole.
char *read_all(int fd, size_t *size, int *error)
{
    struct stat sb;
    // The two spare bytes hold the NUL and let the last read ask for one byte: a 10-byte file gets
    // 12, and the read at used 10 returns 0 without a realloc.
    size_t capacity = fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) ? static_cast<size_t>(sb.st_size) + 2 : 65536;
    char *data = static_cast<char *>(malloc(capacity));
    size_t used = 0;
    while (data != nullptr) {
        // read must not be asked for 0 bytes: it would return 0 and pass for the end of the file.
        if (used + 1 >= capacity) {
            char *grown = static_cast<char *>(realloc(data, capacity * 2));
            // A failed realloc leaves the old block allocated, so the free after the loop releases
            // it.
            if (grown == nullptr)
                break;
            data = grown;
            capacity *= 2;
        }
        ssize_t n = read(fd, data + used, capacity - used - 1);
        if (n == 0) {
            data[used] = '\0';
            *size = used;
            return data;
        }
        // An interrupted read is tried again with used unchanged.
        if (n < 0 && errno != EINTR) {
            *error = errno;
            free(data);
            return nullptr;
        }
        used += n > 0 ? static_cast<size_t>(n) : 0;
    }
    free(data);
    *error = ENOMEM;
    return nullptr;
}

} // namespace

const std::string &cx_pkg_data_dir()
{
    return pkg_data_dir();
}

void cx_set_pkg_data_dir(const char *dir)
{
    pkg_data_dir() = dir != nullptr ? dir : "";
}

// Only a "$" at the start is expanded. size counts the NUL, so 5 bytes hold "/usr"; on false buf
// is left untouched.
bool optionMakePath(char *buf, int size, const char *path, const char *prog_path)
{
    if (size <= 0)
        return false;
    std::string result;
    if (path[0] == '$') {
        std::string head;
        const char *rest = nullptr;
        if (!expand_head(path, prog_path, &head, &rest))
            return false;
        result = head + rest;
    } else {
        result = path;
    }
    if (result.size() + 1 > static_cast<size_t>(size))
        return false;
    memcpy(buf, result.c_str(), result.size() + 1);
    return true;
}

char *text_mmap(const char *path, int prot, int flags, tmap_info_t *mi)
{
    *mi = tmap_info_t{};
    // The text is a private heap copy, so writes to it could not reach the file as a shared
    // mapping promises.
    if ((flags & MAP_SHARED) != 0 && (prot & PROT_WRITE) != 0) {
        mi->txt_errno = EINVAL;
        return nullptr;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        mi->txt_errno = errno;
        return nullptr;
    }
    struct stat sb;
    // open accepts a directory for reading, so it is turned away here.
    if (fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode)) {
        close(fd);
        mi->txt_errno = EISDIR;
        return nullptr;
    }
    size_t size = 0;
    char *data = read_all(fd, &size, &mi->txt_errno);
    close(fd);
    if (data == nullptr)
        return nullptr;
    mi->txt_data = data;
    mi->txt_size = size;
    return data;
}

// The reset clears txt_data, so a second call on the same mi only frees null.
void text_munmap(tmap_info_t *mi)
{
    free(mi->txt_data);
    *mi = tmap_info_t{};
}
