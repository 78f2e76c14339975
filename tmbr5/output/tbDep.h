// The make-dependency file: the sources a run read and the targets it wrote,
// with the rules that make a make file rerun tembrel when a source changes.
//
// Layer: output (what it owns and may use: output/outFiles.h).
#ifndef TMBR5_TBDEP_H
#define TMBR5_TBDEP_H

#include <cstdio>

// Open while a dependency file is being written; null otherwise. Readers and
// writers of user files record their names only while it is open.
extern FILE *dep_fp;

// Create the temporary dependency file and write its header.
void start_dep_file();

// Name bookkeeping; each copies its argument.
void add_source_file(const char *fname);
void rm_source_file(const char *fname);
void add_target_file(const char *fname);
void rm_target_file(const char *fname);

// Write the lists and rules, move the file to its final name, stamp it and
// the make target.
void wrap_up_depends();

#endif
