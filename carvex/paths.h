// The package data directory that "$@" in a path stands for. Private to
// libcarvex; path expansion and whole-file text are declared in carvex.h.
#ifndef CARVEX_PATHS_H
#define CARVEX_PATHS_H

#include <string>

// The package data directory of the record processed last ("$@").
const std::string &cx_pkg_data_dir();
void cx_set_pkg_data_dir(const char *dir);

#endif
