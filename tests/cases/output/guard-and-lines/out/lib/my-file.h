#ifndef HEADER_LIB_MY_FILE_H_GUARD
#define HEADER_LIB_MY_FILE_H_GUARD 1
# 4 "lib/my-file.h"
/* at line 4 of lib/my-file.h, guarded by HEADER_LIB_MY_FILE_H_GUARD */
#line 5 "lib/my-file.h"
#endif
