/*=struct beta
 * what: it's b
 * opts: x, "y, z"
=*/
/*=struct alpha
 * what: a\\b
 * exmp: 1, 2
=*/
/*=enum colour
 * what:
 *   red
 *
 *   #green
=*/
