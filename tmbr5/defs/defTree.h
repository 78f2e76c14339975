// The definition tree and the scan contexts every definitions reader builds
// it with: entry records, lookup scopes, the entry allocator, insertion and
// removal of entries, the stack of open blocks, and scan contexts (made
// from text or read from a file or stream, pushed and finished).
//
// Names and text values are not copied: the lexer terminates tokens in place
// in the scan contexts' text, and entries point straight into it. Contexts
// and entries therefore live until the process ends.
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_DEFTREE_H
#define TMBR5_DEFTREE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The kind of an entry's value.
enum val_typ_t {
    VALTYP_UNKNOWN = 0,  // entry created, no value attached yet
    VALTYP_TEXT = 1,     // de_val.dvu_text holds a text value
    VALTYP_BLOCK = 2     // de_val.dvu_entry is the first member (null: empty block)
};

typedef struct def_entry def_ent_t;

union def_val_u {
    def_ent_t *dvu_entry;
    char *dvu_text;
};

// One definition. Tree invariants, which hold after every insertion and
// removal:
//  - a block's members with distinct names are chained through de_next in
//    the order each name first appeared; each name occurs once there, as the
//    first twin of its name;
//  - entries of the same name form a twin chain from that first twin:
//    de_twin forward, de_ptwin backward (null on the first twin); the first
//    twin's de_etwin names the last twin, and is null (or the first twin
//    itself after a removal) while the chain has one entry. On later twins
//    de_next and de_etwin are null;
//  - de_index is strictly ascending along a chain (gaps and negative
//    values allowed);
//  - de_name is in the canonical form of option_strtransform.
struct def_entry {
    def_ent_t *de_next;   // next sibling; free-list link while free
    def_ent_t *de_twin;   // next twin
    def_ent_t *de_ptwin;  // previous twin
    def_ent_t *de_etwin;  // on the first twin: the last twin
    char *de_name;
    int32_t de_index;
    def_val_u de_val;
    char *de_file;  // scx_fname of the input it was defined in
    int32_t de_line;
    val_typ_t de_type;
};

// The index of an entry created without one, until it is inserted.
constexpr int32_t NO_INDEX = static_cast<int32_t>(0xFFFFDEADu);

// One scope of name lookup: the members of one block, and the enclosing
// scope (null for the outermost).
typedef struct def_ctx def_ctx_t;
struct def_ctx {
    def_ent_t *dcx_defent;
    def_ctx_t *dcx_prev;
};

// One piece of definitions text being scanned. The text lives in the same
// allocation, behind the record, followed by a NUL and SCAN_TEXT_SLACK more
// zero bytes.
typedef struct scan_context scan_ctx_t;
struct scan_context {
    scan_ctx_t *scx_next;  // the context to resume when this one ends
    char *scx_scan;        // current scan position
    char *scx_fname;       // name for messages and de_file (allocated)
    char *scx_data;        // start of the text
    int scx_line;          // current line, 1 for the first line
};

// Zero bytes after every context's text, so that a reader working in
// blocks (the JSON parser) may read past the end.
constexpr size_t SCAN_TEXT_SLACK = 64;

extern scan_ctx_t *base_ctx;  // the main definitions input
extern scan_ctx_t *cctx;      // the context being scanned now
extern scan_ctx_t *end_ctx;   // finished contexts, chained through scx_next

// Stack of open blocks while parsing; element 0 is the root entry.
extern def_ent_t **ent_stack;
extern def_ent_t *dft_ent_stack[16];
extern int ent_stack_depth;
extern int ent_stack_sz;

extern def_ent_t *curr_ent;  // the entry a value is attached to

// The root entry: container of the top-level definitions while parsing.
extern def_ent_t root_def_ent;

// root_def_ctx.dcx_defent is the first top-level definition once parsing
// has ended; curr_def_ctx is the innermost scope during template processing.
extern def_ctx_t root_def_ctx;
extern def_ctx_t curr_def_ctx;

extern def_ent_t *free_de_list;  // free entries, chained through de_next
extern void *de_blocks;          // allocated entry blocks (first word links)

// A zero-filled entry; never fails.
def_ent_t *new_def_ent();
void free_def_ent(def_ent_t *de);

// Blocks may nest this deep. Looking a name up recurses once per level, so
// a limit no real definitions reach keeps a hostile file from overflowing
// the stack.
constexpr int MAX_BLOCK_NESTING = 1000;

// Start a tree: the root entry becomes the innermost open block.
void begin_def_tree();

// Make `blk` (a block entry) the innermost open block; the stack grows as
// needed. close_open_block returns the block it closes.
void push_open_block(def_ent_t *blk);
def_ent_t *close_open_block();

// The input has ended with every block closed: release the grown stack and
// make the top-level list the root scope's.
void end_def_tree();

// Create, number and insert an entry named `name` (rewritten in place into
// canonical form) into the innermost open block; `index_text` (may be null)
// is a number or the name of a --define value or environment variable. The
// result becomes curr_ent.
def_ent_t *number_and_insert_ent(char *name, const char *index_text);

// Link `de` into the innermost open block. Returns the entry that now
// carries de's content: continue with it, never with the argument.
def_ent_t *insert_ent(def_ent_t *de);

// Unlink `de` from the innermost open block and free it.
void delete_ent(def_ent_t *de);

// One trace line describing `de`.
void print_ent(def_ent_t *de);

// A scan context holding a copy of `len` bytes of `text`, scanned from its
// start. `fname` is copied.
scan_ctx_t *new_scan_ctx(const char *fname, const char *text, size_t len, int line);

// Make `ctx` the context scanned now; the current one resumes after it.
void push_scan_ctx(scan_ctx_t *ctx);

// Finish the current scan context; the enclosing one resumes.
void pop_context();

// The file a context's text was read from (the definitions file or an
// included one), for finding #include cycles.
struct def_file_id_t {
    dev_t dfi_dev;
    ino_t dfi_ino;
    std::string dfi_path;  // as opened; #line does not change it
};

// The file `ctx` was read from; null for standard input and computed text.
const def_file_id_t *ctx_file_id(const scan_ctx_t *ctx);

// The regular file `path` (of `size` bytes when examined) read whole into a
// new context named `path`, line 1; null when it turned out to be empty.
// Failing to open or read it, or a NUL byte in it, is fatal.
scan_ctx_t *read_def_file(const char *path, size_t size);

// The whole stream `fp` (standard input or a FIFO) read into a new context
// named `name`, line 1, its buffer starting at `size_hint` bytes. Reading
// nothing, a read error or a NUL byte is fatal.
scan_ctx_t *read_def_stream(FILE *fp, const char *name, size_t size_hint);

// Values made on the heap (a command's output, a file's text, a long
// Scheme result) belong to the tree from here on: kept with it, released
// with it. Returns `text`.
char *keep_def_value(char *text);

// Forget every entry and scan context and the open-block stack
// (reset_def_tree does this with the readers' state).
void clear_def_tree();

#endif
