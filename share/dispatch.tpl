[= tembrel5 template h c
# A command table and the function that runs a command by name.
# Definitions: prefix (of every name made here), and one command block
# per command, with its name and, optionally, its help text.
# The handlers, int PREFIX_NAME(int argc, char **argv), are written by hand.
(define (handler) (string-append (get "prefix") "_" (get-c-name "name")))
=]
/* [= (out-name) =]: made by tembrel from [= (def-file) =]; do not edit. */
[= CASE (suffix) =][= == h \=]
#ifndef [= (string->c-name! (string-upcase (out-name))) =]
#define [= (string->c-name! (string-upcase (out-name))) =]

typedef int [= prefix =]_handler_t(int argc, char **argv);

[= FOR command =][= prefix =]_handler_t [= (handler) =];
[= ENDFOR command =]
struct [= prefix =]_entry {
    char const *name;
    char const *help;
    [= prefix =]_handler_t *handler;
};

extern struct [= prefix =]_entry const [= prefix =]_table[];
extern unsigned const [= prefix =]_count;

/* Runs the command named by argv[0]; -1 when there is none. */
int [= prefix =]_dispatch(int argc, char **argv);

#endif
[= == c \=]
#include <string.h>
#include "[= (base-name) =].h"

struct [= prefix =]_entry const [= prefix =]_table[] = {
[= FOR command =]    { [= (c-string (get "name")) =], [= (c-string (get "help")) =], [= (handler) =] },
[= ENDFOR command =]};

unsigned const [= prefix =]_count = sizeof [= prefix =]_table / sizeof [= prefix =]_table[0];

int [= prefix =]_dispatch(int argc, char **argv)
{
    if (argc < 1)
        return -1;
    for (unsigned i = 0; i < [= prefix =]_count; i++)
        if (strcmp(argv[0], [= prefix =]_table[i].name) == 0)
            return [= prefix =]_table[i].handler(argc, argv);
    return -1;
}
[= ESAC \=]
