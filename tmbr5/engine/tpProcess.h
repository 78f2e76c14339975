// The generation engine: the macro walk every block macro reuses, the macro
// trace, one pass per output suffix with its recovery from abandoned and
// failed passes, the output stack, and opening, writing and closing output
// files.
//
// Outputs are buffered. Anything that lets something outside this process
// look at an output (a shell command, a child process, reading back,
// renaming or reopening a file) calls flush_all_outputs() first.
#ifndef TMBR5_TPPROCESS_H
#define TMBR5_TPPROCESS_H

#include <cstddef>
#include <cstdio>

#include "template/functions.h"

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
    char os_sfx[];
};

extern out_stack_t out_root;       // bottom entry of the pass
extern out_stack_t *cur_fpstack;   // top entry: where output goes
extern out_spec_t *output_specs;   // suffixes still to produce
extern int outputDepth;            // 1 at start; +1 per opened file

extern templ_t *current_tpl;   // template being loaded or walked
extern macro_t *cur_macro;     // macro being loaded or run
extern const char *curr_sfx;   // suffix of the pass; "* NONE *" on stdout

// --------------------------------------------------------- the macro walk

// Run the macros of tpl from mac up to, not including, emac. The walk ends
// early when a handler returns null or a jump (BREAK, CONTINUE, RETURN) is
// pending on the current invocation frame.
void gen_block(templ_t *tpl, macro_t *mac, macro_t *emac);
void trace_macro(templ_t *tpl, macro_t *mac);
// The "\tfrom FILE line N" line that follows a block macro's trace.
void trace_from(const templ_t *tpl, const macro_t *mac);

// The whole output phase for the main template: one pass per suffix, or
// one pass to standard output when there is none.
//  - tb_abandon_pass thrown by a pass deletes that pass's files; the next
//    suffix is still produced.
//  - tb_fatal_error deletes every open output of the pass, frees the
//    remaining suffixes, sets PROC_STATE_ABORTING and is rethrown for the
//    top level to end the run.
//  - Anything else (a Scheme error, an exit request) passes through with
//    the outputs left open for the final check to close.
void process_tpl(templ_t *tpl);
void do_stdout_tpl(templ_t *tpl);

// ------------------------------------------------------------- outputs

void open_output(out_spec_t *spec);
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

// Flush every open output (the stack and all other streams). Call before
// anything outside this process may look at an output.
void flush_all_outputs();

// For signal handlers (async-signal-safe): unlink every output file that
// is open right now (partly written), so none is left under its final name.
void unlink_open_outputs_from_signal();

// ------------------------------------------------------ invocation frames

// A jump pending on an invocation frame. BREAK and CONTINUE are consumed by
// the FOR loop, RETURN by the invocation runner; gen_block stops while one
// is pending.
enum loop_jmp_type_t {
    LOOP_JMP_OKAY = 0,
    LOOP_JMP_NEXT = 1,    // CONTINUE
    LOOP_JMP_BREAK = 2,
    LOOP_JMP_RETURN = 3
};

typedef struct for_state for_state_t;

struct ivk_info_t {
    ivk_info_t *ii_prev;   // calling frame; null for the root
    int ii_depth;          // root 0
    loop_jmp_type_t ii_jump;
    int ii_for_depth;      // active FOR loops of this frame
    int ii_for_alloc;
    for_state_t *ii_for_data;
};

extern ivk_info_t root_ivk_info;
extern ivk_info_t *curr_ivk_info;

#endif
