// Scratch space: a list of blocks handed out by bumping an offset, all of it
// declared free at once between macros and released only at the end.
#include "run/scribble.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "run/tembrel.h"

namespace {

constexpr ptrdiff_t hdr_sz = sizeof(scrib_buf_t);
static_assert(hdr_sz == 3 * sizeof(void *), "scratch header is three words");

scrib_buf_t *bufs = nullptr;
scrib_buf_t **next_buf = &bufs;

// The blocks in creation order with a max tree over their free room: the
// first block with room for a request is found without walking every full
// block, which a long Scheme loop inside one macro would make quadratic.
class room_tree {
public:
    void clear()
    {
        blocks_.clear();
        most_.clear();
        leaves_ = 0;
        taken_ = false;
    }

    // May throw std::bad_alloc, leaving the tree as it was.
    void add(scrib_buf_t *blk)
    {
        blocks_.push_back(blk);
        if (blocks_.size() <= leaves_) {
            update(blocks_.size() - 1);
            return;
        }
        try {
            grow();
        } catch (const std::bad_alloc &) {
            blocks_.pop_back();
            throw;
        }
    }

    // Declared before every macro: most hand nothing out in between.
    void free_all()
    {
        if (!taken_)
            return;
        for (scrib_buf_t *blk : blocks_)
            blk->sb_off = 0;
        refill();
        taken_ = false;
    }

    // Hands out sz bytes of the oldest block with that much room; null
    // when no block has it.
    void *take(ptrdiff_t sz)
    {
        if (blocks_.empty() || most_[1] < sz)
            return nullptr;
        size_t j = 1;
        while (j < leaves_)
            j = most_[2 * j] >= sz ? 2 * j : 2 * j + 1;
        scrib_buf_t *blk = blocks_[j - leaves_];
        char *res = blk->sb_buf() + blk->sb_off;
        blk->sb_off += sz;
        update(j - leaves_);
        taken_ = true;
        return res;
    }

private:
    static ptrdiff_t room(const scrib_buf_t *blk) { return blk->sb_size - blk->sb_off; }

    // Twice the leaves (at least one) for the blocks.
    void grow()
    {
        size_t leaves = std::max<size_t>(1, 2 * leaves_);
        std::vector<ptrdiff_t> most(2 * leaves, 0);
        most_.swap(most);
        leaves_ = leaves;
        refill();
    }

    void refill()
    {
        for (size_t i = 0; i < blocks_.size(); ++i)
            most_[leaves_ + i] = room(blocks_[i]);
        for (size_t j = leaves_; j-- > 1;)
            most_[j] = std::max(most_[2 * j], most_[2 * j + 1]);
    }

    void update(size_t i)
    {
        size_t j = leaves_ + i;
        most_[j] = room(blocks_[i]);
        for (j /= 2; j >= 1; j /= 2)
            most_[j] = std::max(most_[2 * j], most_[2 * j + 1]);
    }

    std::vector<scrib_buf_t *> blocks_;
    std::vector<ptrdiff_t> most_;  // node j covers children 2j and 2j+1
    size_t leaves_ = 0;
    bool taken_ = false;  // anything handed out since the last free_all
};

// Never destroyed: output flushed after static destructors may still ask.
room_tree &rooms = *new room_tree;

// Largest request that cannot overflow the size arithmetic below.
constexpr ptrdiff_t max_request = PTRDIFF_MAX - 2 * SCRIBBLE_UNIT;

}  // namespace

// A fresh start releases whatever an earlier one left.
void scribble_init() { scribble_deinit(); }

void scribble_deinit()
{
    for (scrib_buf_t *blk = bufs; blk != nullptr;) {
        scrib_buf_t *next = blk->sb_next;
        std::free(blk);
        blk = next;
    }
    bufs = nullptr;
    next_buf = &bufs;
    rooms.clear();
}

void scribble_free() { rooms.free_all(); }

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
    try {
        rooms.add(blk);
    } catch (const std::bad_alloc &) {
        return nullptr;  // linked, so released with the rest
    }
    return blk;
}

const scrib_buf_t *scribble_blocks() { return bufs; }

void *scribble_get(ptrdiff_t sz)
{
    if (sz < 0 || sz > max_request)
        return nullptr;

    // Always room for a terminating NUL, and 4-byte granules.
    sz = (sz + 4) & ~static_cast<ptrdiff_t>(3);

    if (void *res = rooms.take(sz))
        return res;
    if (new_scribble_block(sz) == nullptr)
        return nullptr;
    return rooms.take(sz);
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
