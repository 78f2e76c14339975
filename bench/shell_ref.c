/* Reference for the server-shell benchmark: the bare cost of running N
 * commands "echo x" through a shell.
 *
 *   shell_ref persistent SHELL N   one shell fed framed commands on a pipe,
 *                                  each read back up to its marker line
 *   shell_ref spawn SHELL N        a new "SHELL -c 'echo x'" per command
 *
 * The framing is the one tembrel sends, so the difference is what tembrel
 * adds around it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static const char marker[] = "ShElL-OuTpUt-HaS-bEeN-cOmPlEtEd";

static pid_t start(const char *shell, char **argv, int in_fd, int out_fd)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
    posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    pid_t pid;
    if (posix_spawnp(&pid, shell, &fa, NULL, argv, environ) != 0) {
        perror(shell);
        exit(2);
    }
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

static void spawn_each(const char *shell, int n)
{
    char buf[4096];
    for (int i = 0; i < n; i++) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            exit(2);
        char *argv[] = {(char *)shell, "-c", "echo x", NULL};
        pid_t pid = start(shell, argv, -1, out[1]);
        close(out[1]);
        while (read(out[0], buf, sizeof buf) > 0) {
        }
        close(out[0]);
        waitpid(pid, NULL, 0);
    }
}

/* Reads until a line that begins with the marker has arrived whole. */
static void read_reply(int fd)
{
    static char got[1 << 16];
    size_t have = 0;
    for (;;) {
        ssize_t r = read(fd, got + have, sizeof got - 1 - have);
        if (r <= 0)
            exit(2);
        have += (size_t)r;
        got[have] = '\0';
        char *m = strstr(got, marker);
        if (m != NULL && strchr(m, '\n') != NULL)
            return;
    }
}

static void persistent(const char *shell, int n)
{
    int in[2], out[2];
    char cwd[4096], cmd[8192];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || getcwd(cwd, sizeof cwd) == NULL)
        exit(2);
    char *argv[] = {(char *)shell, NULL};
    pid_t pid = start(shell, argv, in[0], out[1]);
    close(in[0]);
    close(out[1]);
    for (int i = 1; i <= n; i++) {
        int len = snprintf(cmd, sizeof cmd, "cd '%s'\n{\necho x\n\n} </dev/null\nprintf '\\n%%s - %%d\\n' %s %d\n",
                           cwd, marker, i);
        if (write(in[1], cmd, (size_t)len) != len)
            exit(2);
        read_reply(out[0]);
    }
    close(in[1]);
    waitpid(pid, NULL, 0);
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fputs("usage: shell_ref persistent|spawn SHELL N\n", stderr);
        return 2;
    }
    int n = atoi(argv[3]);
    if (strcmp(argv[1], "spawn") == 0)
        spawn_each(argv[2], n);
    else
        persistent(argv[2], n);
    return 0;
}
