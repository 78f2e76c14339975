// Run-wide services of harvext: the fatal-error routines, the program name
// used in messages and the time stamp the outputs get. Each step of the run
// declares its own interfaces in the header named after its source file.
//
// harvext's files, bottom up (each uses only those before it): opts (the
// option table), hxrun (this), hxsettings (what each definition is built
// with), hxemit (one attribute into definitions text), hxorder (the
// ordering file and the sorts), hxscan (source comments into blocks), hxout
// (delivering the text), hxinit (checks and plans from the options),
// harvext.cpp (the run).
#ifndef HARVEXT_HXRUN_H
#define HARVEXT_HXRUN_H

#include <ctime>
#include <optional>
#include <string>

// "<program> error:  " and the message on standard error, then exit 1.
[[noreturn]] void die(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// "<program> fserr <errno> (<text>):  " and the message, then exit 1.
[[noreturn]] void fserr_die(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Exit with a status after the exit clean-up, so that a started tembrel
// never regenerates its outputs from a text that harvext did not finish.
[[noreturn]] void hx_exit(int status);
// The program name used in messages.
const char *hx_prog_name();

// What hx_exit undoes of the delivery under way (stopping a started
// tembrel, removing a half-written output). The delivery step sets it
// before main runs (hxout.cpp).
void set_exit_cleanup(void (*cleanup)());

// Read a whole regular source file; nothing when it cannot be opened. Any
// other failure ends the run.
std::optional<std::string> loadFile(const char *fname);

// One second later than the newest modification time of the inputs.
extern time_t modtime;

#endif
