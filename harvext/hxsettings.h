// What each definition is built with: subblocks, list attributes, common
// assignments, the source-file and line-number attributes and the first
// index, taken from the options and from the option comments ("/*=--" ...
// "=*/") that source files carry.
#ifndef HARVEXT_HXSETTINGS_H
#define HARVEXT_HXSETTINGS_H

#include <string>
#include <string_view>
#include <vector>

// A subblock specification: attribute `sb_name` holds a block whose members
// are named, in order, by `sb_members`.
struct subblock_spec_t {
    std::string sb_name;
    std::vector<std::string> sb_members;
};

// A change made by an option comment applies from the next definition on.
struct block_settings_t {
    std::vector<subblock_spec_t> bs_subblocks;
    std::vector<std::string> bs_listattrs;
    std::vector<std::string> bs_common_assigns;
    std::string bs_srcfile_attr;   // empty: no source file line
    std::string bs_linenum_attr;   // empty: no line number line
    long bs_first_index = 0;
};

extern block_settings_t hx_settings;

// Parse one subblock value "name = attr, attr ...".
subblock_spec_t fixupSubblockString(const char *text);

// Apply the "/*=--" ... "=*/" option comments of one source text.
void processEmbeddedOptions(std::string_view text);

// The option line of one option comment: the comment decoration after each
// newline is dropped up to the "*".
std::string compressOptionText(std::string_view text);

// Refresh hx_settings from the option state.
void load_block_settings();

// The values of a stacked option, in the order given.
std::vector<std::string> option_stack(int index);

#endif
