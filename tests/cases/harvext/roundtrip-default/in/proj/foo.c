/*=struct opt_foo
 * what: a sample
 * flag: yes
=*/
