/*=struct foo
 * nothing to see here
=*/
