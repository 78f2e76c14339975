// Reading an input file whole, as a source of the outputs.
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

#endif
