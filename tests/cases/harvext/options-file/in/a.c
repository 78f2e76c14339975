/*=struct a
 * opts: x, y
 * exmp: 1, 2
=*/
