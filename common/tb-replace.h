// Putting new contents under a file name. A new version written under a
// temporary name and renamed over the old one never leaves half a file, but
// renaming over a device, a FIFO or a socket destroys the node (as root even
// /dev/null). So only a name that does not exist, a regular file or a
// symbolic link (the link itself is replaced, never what it points to) is
// replaced; anything else is opened and written in place.
#ifndef COMMON_TB_REPLACE_H
#define COMMON_TB_REPLACE_H

#include <cstddef>

// Whether `path` may be replaced: unlinked, or renamed over.
bool tb_is_replaceable(const char *path);

// Write the `len` bytes of `data` into `path`, opened as it is: never
// created, renamed or stamped. False with errno set when it cannot be
// opened or written.
bool tb_write_in_place(const char *path, const char *data, size_t len);

#endif
