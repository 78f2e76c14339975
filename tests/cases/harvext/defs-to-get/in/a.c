/*=Struct a
 * v: 1
=*/
/*=enum b
 * v: 2
=*/
/*=structure c
 * v: 3
=*/
