// The server shell: one long-lived shell process that runs all shell text of
// a run (backquoted definition values, backquoted and brace expressions, the
// #shell and #assert directives, the shell, shellf and chdir Scheme
// procedures), so that variables and functions set by one command are seen
// by the next.
//
// Layer: shell, above guile. It owns the server process and its exchanges
// (shell/tbShell.cpp). It uses run/ and output/ (every output is flushed
// before a command runs, so that the command sees what was written).
#ifndef TMBR5_TBSHELL_H
#define TMBR5_TBSHELL_H

#include <sys/types.h>

#include <string>
#include <string_view>

// Argument vector the server is started with (program, terminating null).
// An empty or null first entry means `shell_program`. A template's "#!"
// header line sets the first entry.
extern const char *server_args[2];

// Run `cmd` in the server shell, starting the server on first use (and
// again after a time-out or a dead shell). Returns the command's standard
// output with trailing white space removed, as a NUL-terminated text
// allocated with malloc: the caller owns it and releases it with free().
// Returns null when the command could not be delivered because the server
// went away while it was being written; the next call starts a fresh server.
// A shell that cannot be started at all is a fatal error (tb_abend_at).
char *shell_cmd(const char *cmd);

// Stop the server if one runs. Safe to call at any time, any number of
// times; exit_cleanup calls it on every way out of the run.
void close_server_shell();

// Record the process's working directory as the directory every command
// starts in.
void set_orig_dir();

// Process id of the running server, 0 when none runs.
pid_t shell_server_pid();

// Send `sig` to the server, and to the command it runs, if any (the shell
// leads its own process group). Async-signal-safe: for signal handlers that
// end the run while a command may be running.
void shell_server_signal(int sig);

// The reason the shell's `die` gave for stopping this program, if it gave
// one: up to `size` bytes of it in `buf` (not terminated), and their count;
// 0 when there is none. Async-signal-safe: `die` writes the reason, then
// signals this program.
size_t shell_stop_reason(char *buf, size_t size);

// `txt` as one shell word, whatever bytes it holds.
std::string shell_quote(std::string_view txt);

#endif
