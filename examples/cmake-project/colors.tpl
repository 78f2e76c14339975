[+ tembrel5 template h c +]
[+ INCLUDE "banner" +][+ CASE (suffix) +][+ == h +]
#ifndef COLORS_H
#define COLORS_H

enum color { [+ FOR color ", " +][+ prefix +]_[+ (string-upcase (get "name")) +][+ ENDFOR +], COLOR_COUNT };
extern const char *const color_names[COLOR_COUNT];

#endif
[+ == c +]
#include "colors.h"

const char *const color_names[COLOR_COUNT] = { [+ FOR color ", " +]"[+ name +]"[+ ENDFOR +] };
[+ ESAC +]
