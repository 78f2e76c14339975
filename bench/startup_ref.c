/* Reference for tembrel's start-up: the least a Guile-embedding program
 * does, booting Guile 3.0 and reading and evaluating one expression. */
#include <libguile.h>
#include <stdio.h>
#include <stdlib.h>

static void *run(void *unused)
{
    (void)unused;
    SCM port = scm_open_input_string(scm_from_latin1_string("(string-append \"hello \" \"world\")"));
    SCM value = scm_primitive_eval(scm_read(port));
    char *text = scm_to_latin1_stringn(value, NULL);
    puts(text);
    free(text);
    return NULL;
}

int main(void)
{
    setenv("GC_MARKERS", "2", 0); /* as tembrel does */
    scm_with_guile(run, NULL);
    return 0;
}
