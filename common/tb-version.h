// The version text all three programs print: one package version (from the
// build, TEMBREL_VERSION) in the GNU layout: name and version, copyright
// line, licence lines.
#ifndef COMMON_TB_VERSION_H
#define COMMON_TB_VERSION_H

#define TB_COPYRIGHT "Copyright (C) 2027 the tembrel authors."
#define TB_LICENSE                                                                \
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n" \
    "This is free software: you are free to change and redistribute it.\n"        \
    "There is NO WARRANTY, to the extent permitted by law."

// `program`: the program's name, followed by the package's in parentheses
// when they differ.
#define TB_VERSION_TEXT(program) program " " TEMBREL_VERSION "\n" TB_COPYRIGHT "\n" TB_LICENSE

#endif
