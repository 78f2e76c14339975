// Where the definitions go: an output file, standard output, or a tembrel
// process started with the definitions on its standard input.
#ifndef HARVEXT_HXOUT_H
#define HARVEXT_HXOUT_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

enum out_kind_t {
    OUT_TEMBREL,  // pipe into a started tembrel (the default)
    OUT_FILE,     // a named output file
    OUT_STDOUT    // standard output
};

// Everything the output depends on, taken from the options before any source
// file is read, so that option comments in sources cannot change it.
struct output_plan_t {
    out_kind_t op_kind = OUT_TEMBREL;
    std::string op_file;                      // OUT_FILE: its name
    std::string op_tembrel;                   // OUT_TEMBREL: the program to run
    std::vector<std::string> op_tbargs;       // arguments before the base name
    std::string op_base_name;
    std::string op_template;
    std::vector<std::string> op_inputs;
    std::vector<std::string> op_dep_sources;  // files read, for tembrel's dependency file
    std::optional<std::string> op_filelist_attr;
    std::vector<std::string> op_copies;
    std::vector<std::string> op_assigns;
};

// Process id of the started tembrel, -1 when none runs.
extern pid_t tembrel_pid;

// The definitions header, the file list, the copies and the assignments.
void doPreamble(const output_plan_t &plan, std::string &out);

// The "DO NOT EDIT" comment that starts a named output file.
void output_file_header(const output_plan_t &plan, std::string &out);

// The blocks in order, separated by empty lines.
void printEntries(const std::vector<std::string> &blocks, std::string &out);

// The program tembrel is run as: the one installed beside harvext, or
// "tembrel" from the command search path.
std::string default_tembrel_program();

// The argument vector tembrel is started with.
std::vector<std::string> tembrel_argv(const output_plan_t &plan);

// Deliver the whole text; returns the exit status of the run.
int deliver_output(const output_plan_t &plan, const std::string &text);

// Wait for the started tembrel; its status, or 1 when it did not exit.
int awaitTembrel(const std::string &program);

// Stop a started tembrel that has not been given the whole text, and reap it.
void stop_tembrel();

// Remove the half-written output file, if any.
void discard_partial_output();

#endif
