/*=struct opt_bar
 * what: another
=*/
