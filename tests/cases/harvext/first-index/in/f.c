/*=struct b
 * v: 1
=*/
/*=enum z
 * v: 2
=*/
/*=struct a
 * v: 3
=*/
/*=*
 * g: 0
=*/
/*=Struct c
 * v: 4
=*/
