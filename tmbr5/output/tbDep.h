// The make-dependency file: the sources a run read and the targets it wrote,
// either as a make fragment with variables and a stamp target, or as one
// rule in the form C compilers write with -MD, which Ninja, CMake and make
// all read.
//
// Layer: output (what it owns and may use: output/outFiles.h).
#ifndef TMBR5_TBDEP_H
#define TMBR5_TBDEP_H

#include <cstdio>
#include <string>

// Open while a dependency file is being written; null otherwise. Readers and
// writers of user files record their names only while it is open.
extern FILE *dep_fp;

// Create the temporary dependency file (the make fragment also gets its
// header).
void start_dep_file();

// Name bookkeeping; each copies its argument.
void add_source_file(const char *fname);
void rm_source_file(const char *fname);
void add_target_file(const char *fname);
void rm_target_file(const char *fname);

// Names inside `dir`, the run's own temporary directory, are left out of
// both lists.
void dep_set_scratch_dir(const std::string &dir);

// Write the lists and rules, move the file to its final name, stamp it and
// the make target.
void wrap_up_depends();

// A run that fails leaves no half-written dependency file: remove the
// temporary one. Nothing happens once the file is finished.
void abandon_dep_file();

// The same from a signal handler: only the temporary file is removed.
void abandon_dep_file_from_signal();

// `name` escaped for a rule of the compilers' form: blanks, "#" and ":"
// behind a backslash (with the backslashes before a blank doubled), "$"
// doubled.
std::string dep_escape_name(const std::string &name);

#endif
