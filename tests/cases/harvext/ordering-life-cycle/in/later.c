/*=struct c
 * v: 3
=*/
/*=enum e
 * v: 4
=*/
