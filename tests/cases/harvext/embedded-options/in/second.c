/*=--linenum=*/
/*=struct two
 * exmp: z
 * opts: r
=*/
