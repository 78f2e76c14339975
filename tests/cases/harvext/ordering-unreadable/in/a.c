/*=struct a
 * v: 1
=*/
