// Scratch space: a list of blocks handed out by bumping an offset, all of it
// declared free at once between macros and released only at the end.
#include "scribble.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tembrel.h"

namespace {

constexpr ptrdiff_t hdr_sz = sizeof(scrib_buf_t);
static_assert(hdr_sz == 3 * sizeof(void *), "scratch header is three words");

scrib_buf_t *bufs = nullptr;
scrib_buf_t **next_buf = &bufs;

// Largest request that cannot overflow the size arithmetic below.
constexpr ptrdiff_t max_request = PTRDIFF_MAX - 2 * SCRIBBLE_UNIT;

}  // namespace

void scribble_init()
{
    bufs = nullptr;
    next_buf = &bufs;
}

void scribble_deinit()
{
    for (scrib_buf_t *blk = bufs; blk != nullptr;) {
        scrib_buf_t *next = blk->sb_next;
        std::free(blk);
        blk = next;
    }
    scribble_init();
}

void scribble_free()
{
    for (scrib_buf_t *blk = bufs; blk != nullptr; blk = blk->sb_next)
        blk->sb_off = 0;
}

scrib_buf_t *new_scribble_block(ptrdiff_t min_size)
{
    ptrdiff_t total = min_size + hdr_sz;
    total = (total + SCRIBBLE_UNIT - 1) / SCRIBBLE_UNIT * SCRIBBLE_UNIT;

    // Linked before the result is tested: a failure leaves a null link.
    auto *blk = static_cast<scrib_buf_t *>(std::malloc(static_cast<size_t>(total)));
    *next_buf = blk;
    if (blk == nullptr)
        return nullptr;

    next_buf = &blk->sb_next;
    blk->sb_next = nullptr;
    blk->sb_off = 0;
    blk->sb_size = total - hdr_sz;
    return blk;
}

const scrib_buf_t *scribble_blocks() { return bufs; }

void *scribble_get(ptrdiff_t sz)
{
    if (sz < 0 || sz > max_request)
        return nullptr;

    // Always room for a terminating NUL, and 4-byte granules.
    sz = (sz + 4) & ~static_cast<ptrdiff_t>(3);

    scrib_buf_t *blk = bufs;
    while (blk != nullptr && blk->sb_size - blk->sb_off < sz)
        blk = blk->sb_next;
    if (blk == nullptr) {
        blk = new_scribble_block(sz);
        if (blk == nullptr)
            return nullptr;
    }

    char *res = blk->sb_buf() + blk->sb_off;
    blk->sb_off += sz;
    return res;
}

void *xscribble_get(ptrdiff_t sz)
{
    void *res = scribble_get(sz);
    if (res == nullptr) {
        std::fprintf(stderr, "could not allocate %u bytes of scribble space",
                     static_cast<unsigned>(sz));
        std::exit(EXIT_FAILURE);
    }
    return res;
}

char *scribble_strdup(const char *s, size_t len)
{
    auto *res = static_cast<char *>(xscribble_get(static_cast<ptrdiff_t>(len)));
    std::memcpy(res, s, len);
    res[len] = '\0';
    return res;
}
