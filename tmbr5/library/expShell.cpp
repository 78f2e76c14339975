// The server shell as Scheme sees it: shell, shellf and chdir.
#include "library/expShell.h"

#include <cstdlib>

#include "guile/expGuile.h"
#include "library/expPrint.h"
#include "library/expString.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"

namespace {

// The output of a command run for a Scheme procedure, as a Scheme string.
SCM shell_output(const char *cmd)
{
    char *out = shell_cmd(cmd);
    if (out == nullptr)
        tb_abend_at("shell_cmd result is NULL");
    SCM result = tb_scm_from_text(out);
    free(out);
    return result;
}

}  // namespace

SCM tb_scm_shell(SCM pieces)
{
    static const SCM no_separator = scm_permanent_object(scm_from_latin1_string(""));
    SCM cmd = tb_scm_join(no_separator, pieces);
    if (!scm_is_string(cmd))
        return SCM_UNDEFINED;
    return shell_output(tb_scm2zchars(cmd, "command"));
}

SCM tb_scm_shellf(SCM fmt, SCM args)
{
    const char *format = tb_scm2zchars(fmt, "format");
    SCM script = run_printf("shellf", format, scm_ilength(args), args);
    return shell_output(tb_scm2zchars(script, "shell script"));
}

SCM tb_scm_chdir(SCM dir)
{
    // The interpreter reports a bad directory itself; nothing with a
    // destructor is alive here yet.
    scm_chdir(dir);
    // Commands start with a cd to the absolute name: a relative one would
    // be taken from wherever the shell's previous cd left it.
    set_orig_dir();
    return dir;
}
