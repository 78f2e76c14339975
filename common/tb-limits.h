// Limits shared by tembrel, harvext and columns.
#ifndef COMMON_TB_LIMITS_H
#define COMMON_TB_LIMITS_H

// The widest field (or padding) a format or an option given by the user may
// ask for: the longest line columns writes and the longest entry it takes.
// Anything wider could only pad output with blanks by the gigabyte.
constexpr int TB_MAX_FIELD_WIDTH = 4095;

#endif
