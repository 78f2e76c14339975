// The checks and conversions done once the options are known, the options
// that source files carry in their own comments, and the ordering of blocks.
#ifndef HARVEXT_HXINIT_H
#define HARVEXT_HXINIT_H

#include <string>
#include <string_view>

#include "harvext.h"
#include "hxout.h"

void validateOptions();

// Compile define_re from the defs-to-get argument (null or empty: the
// default pattern) and attrib_re.
void set_define_re(const char *defs_to_get);

// Parse one subblock value "name = attr, attr ...".
subblock_spec_t fixupSubblockString(const char *text);

void set_modtime();
void loadStdin();

// Apply the "/*=--" ... "=*/" option comments of one source text.
void processEmbeddedOptions(std::string_view text);

// The option line of one option comment: the comment decoration after each
// newline is dropped up to the "*".
std::string compressOptionText(std::string_view text);

// Refresh hx_settings from the option state.
void load_block_settings();

// Decide the output from the options (base name, template, disposition).
output_plan_t make_output_plan();

// Sort and number papzBlocks as the ordering options ask.
void order_blocks();

#endif
