/*=struct opt_foo, ifdef HAVE_FOO
 * what: a sample
=*/
int x;
/*=*
 * version: 1.0
=*/
/*=struct opt_bar
 * doc:
 *   first
 *
 *
 *   second
=*/
