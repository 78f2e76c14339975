/*=struct opt_foo
 * what: a sample
=*/
