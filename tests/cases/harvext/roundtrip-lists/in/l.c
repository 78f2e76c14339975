/*=*
 * opts: it's, a\b, 'q, r', "x"
 * exmp: 1, , 'open
=*/
