



/* Counts 6 bytes for alpha with its NUL, 6 for be"ta. */
size 12

static char const names[12] =
/*     0 */ "alpha\0"
/*     6 */ "be\"ta";

<from inner>
before parked text
after
