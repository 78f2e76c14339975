[= tembrel5 template h c
# An enum, its table of names and a lookup from name to value.
# Definitions: type (the enum tag), value (the names, in order),
# and optionally prefix (of the enumerators; the tag in capitals).
(define (enum-prefix)
  (if (exist? "prefix") (get "prefix") (string-upcase (get-c-name "type"))))
(define (enumerator name)
  (string-append (enum-prefix) "_" (string-upcase (string->c-name! name))))
=]
/* [= (out-name) =]: made by tembrel from [= (def-file) =]; do not edit. */
[= CASE (suffix) =][= == h \=]
#ifndef [= (string->c-name! (string-upcase (out-name))) =]
#define [= (string->c-name! (string-upcase (out-name))) =]

enum [= type =] {
[= FOR value =]    [= (enumerator (get "value")) =],
[= ENDFOR value =]    [= (enumerator "count") =]
};

extern char const * const [= type =]_names[[= (enumerator "count") =]];

/* The value named NAME, or [= (enumerator "count") =] when there is none. */
enum [= type =] [= type =]_from_name(char const *name);

#endif
[= == c \=]
#include <string.h>
#include "[= (base-name) =].h"

char const * const [= type =]_names[[= (enumerator "count") =]] = {
[= FOR value =]    [= (c-string (get "value")) =],
[= ENDFOR value =]};

enum [= type =] [= type =]_from_name(char const *name)
{
    for (int i = 0; i < [= (enumerator "count") =]; i++)
        if (strcmp(name, [= type =]_names[i]) == 0)
            return (enum [= type =])i;
    return [= (enumerator "count") =];
}
[= ESAC \=]
