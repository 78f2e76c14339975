// Paths removed by a caught signal (sigCleanup.h). The removal uses only
// system calls: a directory is read with getdents64, not readdir.
#include "run/sigCleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int slot_ct = 4;

enum slot_state : int { SLOT_FREE, SLOT_FILLING, SLOT_READY };

struct slot_t {
    std::atomic<int> state{SLOT_FREE};  // the handler reads a ready slot only
    bool tree = false;
    char path[PATH_MAX] = "";
};

slot_t slots[slot_ct];

// The directory entry layout getdents64 fills in.
struct dirent64_t {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Subdirectories are followed this deep; the run's own directories hold
// files, and a deeper tree is left to the shell's trap.
constexpr int max_depth = 8;

bool is_dot_entry(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Remove one entry of directory `dir_fd`; true when it went.
bool remove_entry(int dir_fd, const char *name, int depth);

// Remove what directory `dir_fd` holds; it is closed on return. Removing
// entries shifts the offsets of a directory being read: it is read again
// from the start until a whole reading removes nothing more.
void empty_dir(int dir_fd, int depth)
{
    char buf[1024];
    for (bool removed = true; removed;) {
        removed = false;
        lseek(dir_fd, 0, SEEK_SET);
        long got;
        while ((got = syscall(SYS_getdents64, dir_fd, buf, sizeof buf)) > 0) {
            for (long at = 0; at < got;) {
                auto *ent = reinterpret_cast<dirent64_t *>(buf + at);
                at += ent->d_reclen;
                if (!is_dot_entry(ent->d_name) && remove_entry(dir_fd, ent->d_name, depth))
                    removed = true;
            }
        }
    }
    close(dir_fd);
}

bool remove_entry(int dir_fd, const char *name, int depth)
{
    if (unlinkat(dir_fd, name, 0) == 0)
        return true;
    if (errno != EISDIR || depth >= max_depth)
        return false;
    int sub = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return false;
    empty_dir(sub, depth + 1);
    return unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
}

void remove_tree(const char *path)
{
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    empty_dir(fd, 0);
    rmdir(path);
}

}  // namespace

bool signal_cleanup_add(const char *path, bool tree)
{
    size_t len = std::strlen(path);
    if (len >= PATH_MAX)
        return false;
    for (slot_t &slot : slots) {
        int expected = SLOT_FREE;
        if (!slot.state.compare_exchange_strong(expected, SLOT_FILLING))
            continue;
        std::memcpy(slot.path, path, len + 1);
        slot.tree = tree;
        slot.state.store(SLOT_READY, std::memory_order_release);
        return true;
    }
    return false;
}

void signal_cleanup_forget(const char *path)
{
    for (slot_t &slot : slots)
        if (slot.state.load() == SLOT_READY && std::strcmp(slot.path, path) == 0)
            slot.state.store(SLOT_FREE);
}

void signal_cleanup_run()
{
    int saved = errno;
    for (slot_t &slot : slots) {
        if (slot.state.load(std::memory_order_acquire) != SLOT_READY)
            continue;
        if (slot.tree)
            remove_tree(slot.path);
        else
            unlink(slot.path);
        slot.state.store(SLOT_FREE);
    }
    errno = saved;
}

signals_held::signals_held(bool hold) : held_(hold)
{
    if (!held_)
        return;
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
}

signals_held::~signals_held()
{
    if (held_) {
        int saved = errno;
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        errno = saved;
    }
}

std::string make_signal_safe_temp_dir(const char *suffix)
{
    const char *base = std::getenv("TMPDIR");
    std::string path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + suffix;
    signals_held hold;
    if (mkdtemp(path.data()) == nullptr)
        return {};
    if (!signal_cleanup_add(path.c_str(), true)) {
        rmdir(path.c_str());
        errno = ENOSPC;
        return {};
    }
    return path;
}
