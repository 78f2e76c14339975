// Run-wide state and services of harvext: the two fatal-error routines, the
// compiled marker patterns and the per-definition settings that the scanner
// and the emitter read. Each step of the run declares its own interfaces in
// the header named after its source file.
#ifndef HARVEXT_HARVEXT_H
#define HARVEXT_HARVEXT_H

#include <regex.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

// ------------------------------------------------------------ fatal errors

// "<program> error:  " and the message on standard error, then exit 1.
[[noreturn]] void die(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// "<program> fserr <errno> (<text>):  " and the message, then exit 1.
[[noreturn]] void fserr_die(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Exit with a status after stopping a started tembrel, so that it never
// regenerates its outputs from a text that harvext did not finish.
[[noreturn]] void hx_exit(int status);
// The program name used in messages.
const char *hx_prog_name();

// ---------------------------------------------------------- marker patterns

extern regex_t define_re;
extern regex_t attrib_re;
extern const char zAttribRe[];
extern const char default_pat[];
extern const char pat_wrapper[];

// One second later than the newest modification time of the inputs.
extern time_t modtime;

// ------------------------------------------------- per-definition settings

// A subblock specification: attribute `sb_name` holds a block whose members
// are named, in order, by `sb_members`.
struct subblock_spec_t {
    std::string sb_name;
    std::vector<std::string> sb_members;
};

// What each definition is built with. Source files may change these through
// embedded option comments; a change applies from the next definition on.
struct block_settings_t {
    std::vector<subblock_spec_t> bs_subblocks;
    std::vector<std::string> bs_listattrs;
    std::vector<std::string> bs_common_assigns;
    std::string bs_srcfile_attr;   // empty: no source file line
    std::string bs_linenum_attr;   // empty: no line number line
    long bs_first_index = 0;
};

extern block_settings_t hx_settings;

#endif
