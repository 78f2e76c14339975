// Files and directories a caught signal removes before the process ends:
// what this run made and must not leave behind whatever the moment of the
// signal (the CGI diagnostics file, the run's temporary directory). The
// paths sit in fixed slots, so that the removal needs no allocation and no
// lock.
#ifndef TMBR5_RUN_SIGCLEANUP_H
#define TMBR5_RUN_SIGCLEANUP_H

#include <signal.h>

#include <string>

// Record `path` (a file, or with `tree` a directory and what it holds).
// False when the path is too long or every slot is taken.
bool signal_cleanup_add(const char *path, bool tree);

// The path no longer needs removing (it is gone, or kept on purpose).
void signal_cleanup_forget(const char *path);

// For signal handlers (async-signal-safe): remove every recorded path.
void signal_cleanup_run();

// Every catchable signal waits while this lives: a file or directory made
// in between and recorded for removal is never left unrecorded. With
// `hold` false it holds nothing.
class signals_held {
public:
    explicit signals_held(bool hold = true);
    ~signals_held();
    signals_held(const signals_held &) = delete;
    signals_held &operator=(const signals_held &) = delete;

private:
    bool held_;
    sigset_t before_;
};

// A new private directory (mode 0700) named `<TMPDIR or /tmp><suffix>`,
// where `suffix` ends in "XXXXXX", recorded for removal with no moment in
// between at which a signal could be taken. Empty, with errno set, when it
// cannot be made.
std::string make_signal_safe_temp_dir(const char *suffix);

#endif
