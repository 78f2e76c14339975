/*=struct b
 * v: 1
=*/
/*=struct a
 * v: 2
=*/
