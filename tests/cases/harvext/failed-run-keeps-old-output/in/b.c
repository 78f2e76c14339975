/*=struct b
 * v: 2
