// Reading an input file whole, as a source of the outputs, and refusing
// NUL bytes in such a text.
//
// Layer: output (what it owns and may use: output/outFiles.h).
#ifndef TMBR5_SOURCEFILE_H
#define TMBR5_SOURCEFILE_H

#include <cstddef>

// The whole file `fname` as a new NUL-terminated heap text (free()), its
// length in *len when len is given; null when the file cannot be opened or
// its status read. Outputs are stamped no older than the file (outfile_time)
// and the file becomes a make dependency while one is written. A failed
// read is reported on stderr and ends the run ("read failure").
char *load_file(const char *fname, size_t *len = nullptr);

// A NUL byte would silently end the text early: one among the `len` bytes
// of `text` (read from `fname`, a `what` such as "template") ends the run
// with "PROG Error:  NUL byte in WHAT in FNAME on line N".
void tb_reject_nul_bytes(const char *text, size_t len, const char *what, const char *fname);

#endif
