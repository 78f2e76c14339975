// The output stack's files: the stack itself, the suffixes still to
// produce, opening, writing, keeping or purging, reopening under a new
// name, and removing partly written files when a signal ends the run.
//
// Outputs are buffered. Anything that lets something outside this process
// look at an output (a shell command, a child process, reading back,
// renaming or reopening a file) calls flush_all_outputs() first.
//
// Layer: output, above run. It owns the output stack's files (this
// header), the make-dependency file (output/tbDep.h) and reading a source
// file whole, refusing NUL bytes in it (output/sourceFile.h). It uses run/
// only.
#ifndef TMBR5_OUTFILES_H
#define TMBR5_OUTFILES_H

#include <cstddef>
#include <cstdio>

// ------------------------------------------------------------ output stack

enum out_stack_flags_t {
    OSF_ALLOCATED = 0x01,    // heap entry: popped and freed when closed
    OSF_NO_UNLINK = 0x04,    // never deleted nor time-stamped
    OSF_STATIC_NAME = 0x08,  // stk_fname is not freed
    OSF_NO_CHMOD = 0x10,     // never made read-only
    OSF_TEMP_FILE = 0x20,    // never a make target, name not reported
    OSF_USER_FILE = 0x40     // appended to, existed before: never deleted,
                             // a purge cuts off what this run added
};

struct out_stack_t {
    int stk_flags;
    out_stack_t *stk_prev;  // null for the root entry
    FILE *stk_fp;           // null once the entry is closed
    const char *stk_fname;
};

// One output suffix; the list is in the order the suffixes were given.
struct out_spec_t {
    out_spec_t *os_next;
    const char *os_file_fmt;  // "%%" and at most two "%s" (base, suffix)
    int os_dealloc_fmt;       // os_file_fmt is a separate heap string
    int os_line;              // header line naming the suffix; 0: the command line
    char os_sfx[];
};

extern out_stack_t out_root;       // bottom entry of the pass
extern out_stack_t *cur_fpstack;   // top entry: where output goes
extern out_spec_t *output_specs;   // suffixes still to produce
extern int output_depth;            // 1 at start; +1 per opened file

// ------------------------------------------------------------- outputs

// Open the file of one suffix (the base name and the suffix through its
// format; /dev/null for a skipped suffix) and push it.
void open_output(out_spec_t *spec);
// Free one suffix entry; returns the next.
out_spec_t *next_out_spec(out_spec_t *os);

// Open `fname` (nmsz bytes, need not be NUL-terminated) with fopen `mode`
// and push it; flags from out_stack_flags_t. Failure is fatal.
void open_output_file(const char *fname, size_t nmsz, const char *mode, int flags);

// Close the top entry (purge non-zero: delete the file instead of keeping
// it). An entry that is already closed is left alone. A write error while
// keeping the file is fatal; the failed file is deleted.
void out_close(int purge);

// Close every entry from the top down to and including the root. A write
// error while keeping is fatal after every entry has been closed; the
// failed output is deleted.
void out_close_all(bool purge);

// Apply the read-only rule to the top entry's file: regular files only,
// never standard output nor an entry marked OSF_NO_CHMOD.
void make_readonly();

// The top entry's file now has the name `new_name` (renamed or reopened):
// the entry owns a copy from now on, and a signal removes the new name.
void out_set_fname(const char *new_name);

// The top entry's file is complete: keep it (read-only rule, time stamp)
// and go on writing through the same entry into the new file `new_name`,
// opened "wb+", which becomes the entry's name and a file of this run.
// A file that cannot be opened is fatal.
void out_reopen(const char *new_name);

// Write to the top output. A failed write is fatal and the output deleted.
void out_write(const char *text, size_t len);
void out_puts(const char *text);

// Give standard output the large buffer of output files, unless a terminal
// reads it; what was written to it before goes out first.
void out_buffer_stdout();

// Flush every open output (the stack and all other streams). Call before
// anything outside this process may look at an output.
void flush_all_outputs();

// For signal handlers (async-signal-safe): unlink every output file that
// is open right now (partly written), so none is left under its final name.
void unlink_open_outputs_from_signal();

// Flush one entry of the stack; a failed write is fatal.
void flush_entry(const out_stack_t *stk);

#endif
