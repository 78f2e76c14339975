// Scratch space: short-lived text that needs no individual release. The
// generation engine declares all of it free before each macro runs; the
// allocation interface itself is declared in tembrel.h.
//
// Layer: run (what it owns and may use: run/tembrel.h).
#ifndef TMBR5_SCRIBBLE_H
#define TMBR5_SCRIBBLE_H

#include <cstddef>

// One scratch block; its usable bytes follow the three header words.
struct scrib_buf_t {
    scrib_buf_t *sb_next;
    ptrdiff_t sb_size;  // usable bytes, fixed at creation
    ptrdiff_t sb_off;   // bytes already handed out

    char *sb_buf() { return reinterpret_cast<char *>(this + 1); }
};

// Blocks are allocated in multiples of this many bytes, header included.
constexpr ptrdiff_t SCRIBBLE_UNIT = 8192;

// A block able to hold at least min_size bytes, appended to the list; null
// when memory is exhausted.
scrib_buf_t *new_scribble_block(ptrdiff_t min_size);

// The oldest block (null when there is none); the list is in creation order.
const scrib_buf_t *scribble_blocks();

#endif
