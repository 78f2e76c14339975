/*=struct kept
 * what: before
=*/
/*=struct gone, ifdef HAVE_GONE
 * what: first
 *   #endif
 *   #else
 * more:
 *   #endif
=*/
/*=struct other, ifndef HAVE_GONE
 * what: last
=*/
