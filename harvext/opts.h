// harvext's option table and option-state record.
#ifndef HARVEXT_OPTS_H
#define HARVEXT_OPTS_H

#include "carvex.h"

// Rows of the option table, group headings included.
enum harvext_opt_t {
    HXOPT_SELECT_HEADING,
    HXOPT_DEFS_TO_GET,
    HXOPT_SUBBLOCK,
    HXOPT_LISTATTR,
    HXOPT_NUMBER_HEADING,
    HXOPT_ORDERING,
    HXOPT_FIRST_INDEX,
    HXOPT_INSERT_HEADING,
    HXOPT_FILELIST,
    HXOPT_ASSIGN,
    HXOPT_COMMON_ASSIGN,
    HXOPT_COPY,
    HXOPT_SRCFILE,
    HXOPT_LINENUM,
    HXOPT_INPUT_HEADING,
    HXOPT_INPUT,
    HXOPT_OUTPUT_HEADING,
    HXOPT_OUTPUT,
    HXOPT_TEMBREL,
    HXOPT_TEMPLATE,
    HXOPT_TBARG,
    HXOPT_BASE_NAME,
    HXOPT_VERSION,
    HXOPT_HELP,
    HXOPT_MORE_HELP,
    HXOPT_SAVE_OPTS,
    HXOPT_LOAD_OPTS,
    HXOPT_COUNT
};

extern cx_options_t harvextOptions;

// The help option: full usage on standard output, status 0.
void doUsageOpt(cx_options_t *opts, const cx_desc_t *od);

#endif
