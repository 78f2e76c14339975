/*=struct a
 * v: 1
=*/

/*=struct b
 * v: 2
