// The option table of `columns`, its callbacks, and the settings the layout
// takes from the processed options.
#ifndef COLUMNS_OPTS_H
#define COLUMNS_OPTS_H

#include <string>

#include "carvex.h"
#include "layout.h"

// Rows of the option table, in order; group headings are rows too.
enum col_opt_index_t {
    INDEX_OPT_DIMENSIONS_HEADING,
    INDEX_OPT_WIDTH,
    INDEX_OPT_COLUMNS,
    INDEX_OPT_COL_WIDTH,
    INDEX_OPT_TAB_WIDTH,
    INDEX_OPT_LAYOUT_HEADING,
    INDEX_OPT_SPREAD,
    INDEX_OPT_FILL,
    INDEX_OPT_INDENT,
    INDEX_OPT_FIRST_INDENT,
    INDEX_OPT_FORMAT,
    INDEX_OPT_SEPARATION,
    INDEX_OPT_LINE_SEPARATION,
    INDEX_OPT_ENDING,
    INDEX_OPT_ORDERING_HEADING,
    INDEX_OPT_BY_COLUMNS,
    INDEX_OPT_SORT,
    INDEX_OPT_INPUT_HEADING,
    INDEX_OPT_INPUT,
    INDEX_OPT_VERSION,
    INDEX_OPT_HELP,
    INDEX_OPT_MORE_HELP,
    INDEX_OPT_SAVE_OPTS,
    INDEX_OPT_LOAD_OPTS,
    COL_OPTION_CT
};

extern cx_options_t columnsOptions;

void doOptWidth(cx_options_t* opts, const cx_desc_t* od);
void doOptColumns(cx_options_t* opts, const cx_desc_t* od);
void doOptCol_Width(cx_options_t* opts, const cx_desc_t* od);
void doOptTab_Width(cx_options_t* opts, const cx_desc_t* od);
void doOptSpread(cx_options_t* opts, const cx_desc_t* od);
void doOptInput(cx_options_t* opts, const cx_desc_t* od);
void doUsageOpt(cx_options_t* opts, const cx_desc_t* od);

// The layout settings from a processed record; false with `error` set when
// an option value cannot be used (a format that is not for one string).
bool col_settings_from(const cx_options_t* opts, col_settings_t& cfg, std::string& error);

#endif
