[= tembrel5 template h c
# A struct and a constant table of its values, with designated initialisers.
# Definitions: type (the struct tag); one member block per member, with
# its name, its C type ctype and, for a member holding text, the empty
# value string; one entry block per table row, giving the members' values
# by name (a member left out is zero).
(define (table-name)
  (if (exist? "table") (get "table") (string-append (get "type") "_table")))
(define (initialiser entry-index)
  ;; ".name = value" for each member that entry ENTRY-INDEX gives.
  (let loop ((m 0) (parts '()))
    (if (= m (count "member"))
        (join ", " (reverse parts))
        (let* ((member (string-append "member[" (number->string m) "]"))
               (name (get (string-append member ".name")))
               (value (string-append "entry[" (number->string entry-index) "]." name)))
          (loop (+ m 1)
                (if (exist? value)
                    (cons (string-append "." name " = "
                                         (if (exist? (string-append member ".string"))
                                             (c-string (get value))
                                             (get value)))
                          parts)
                    parts))))))
=]
/* [= (out-name) =]: made by tembrel from [= (def-file) =]; do not edit. */
[= CASE (suffix) =][= == h \=]
#ifndef [= (string->c-name! (string-upcase (out-name))) =]
#define [= (string->c-name! (string-upcase (out-name))) =]

struct [= type =] {
[= FOR member =]    [= ctype =] [= name =];
[= ENDFOR member =]};

extern struct [= type =] const [= (table-name) =][[= (count "entry") =]];

#endif
[= == c \=]
#include "[= (base-name) =].h"

struct [= type =] const [= (table-name) =][[= (count "entry") =]] = {
[= FOR entry =]    { [= (initialiser (for-index)) =] },
[= ENDFOR entry =]};
[= ESAC \=]
