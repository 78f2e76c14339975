/*
 * Tests an allocator that hands out pieces of a linked list of blocks and releases them all
 * together. The fixture sets the list up and takes it down around each test. The tests read the
 * list through scribble_blocks and compare sb_size and sb_off with what scribble_get returned,
 * which pins down rounding, block sizes and the choice of the oldest block with enough room.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "run/scribble.h"
#include "run/tembrel.h"

namespace {

class Scribble : public ::testing::Test {
protected:
    void SetUp() override { scribble_init(); }
    void TearDown() override { scribble_deinit(); }

    static int block_count()
    {
        int n = 0;
        for (const scrib_buf_t *b = scribble_blocks(); b != nullptr; b = b->sb_next)
            ++n;
        return n;
    }
    // There is no bounds check, so n must be below block_count().
    static const scrib_buf_t *block(int n)
    {
        const scrib_buf_t *b = scribble_blocks();
        while (n-- > 0)
            b = b->sb_next;
        return b;
    }
    static char *start_of(const scrib_buf_t *b) { return const_cast<scrib_buf_t *>(b)->sb_buf(); }
};

TEST_F(Scribble, RequestsGrowToNextMultipleOfFourAboveTheSize)
{
    struct {
        // The size taken is (asked + 4) with the low two bits cleared, so at least one spare byte
        // follows the request: 3 takes 4, but 4 takes 8.
        ptrdiff_t asked, taken;
    } const cases[] = {{0, 4}, {1, 4}, {3, 4}, {4, 8}, {5, 8}, {7, 8}, {8, 12}};
    for (auto c : cases) {
        // Both requests then come one after the other from the start of the first block, and the
        // distance between them is what the first one took.
        scribble_free();
        auto *first = static_cast<char *>(scribble_get(c.asked));
        auto *second = static_cast<char *>(scribble_get(1));
        EXPECT_EQ(second - first, c.taken) << "request of " << c.asked;
    }
}

TEST_F(Scribble, BlockSizesAreUnitMultiplesIncludingTheHeader)
{
    ASSERT_NE(scribble_get(10), nullptr);
    ASSERT_EQ(block_count(), 1);
    // The header lies inside the unit, so sb_size holds only what is left for requests.
    EXPECT_EQ(block(0)->sb_size, SCRIBBLE_UNIT - static_cast<ptrdiff_t>(sizeof(scrib_buf_t)));

    scribble_deinit();
    scribble_init();
    // 8192 grows to 8196, which with the header needs two units.
    ASSERT_NE(scribble_get(SCRIBBLE_UNIT), nullptr);
    ASSERT_EQ(block_count(), 1);
    EXPECT_EQ(block(0)->sb_size, 2 * SCRIBBLE_UNIT - static_cast<ptrdiff_t>(sizeof(scrib_buf_t)));
}

TEST_F(Scribble, FreeRestartsAtTheFirstBlockAndKeepsBlocks)
{
    void *first = scribble_get(100);
    // More than a whole unit, so it cannot fit beside the first request and forces a second block.
    scribble_get(9000);
    ASSERT_EQ(block_count(), 2);
    scribble_free();
    EXPECT_EQ(scribble_get(100), first);
    EXPECT_EQ(block_count(), 2);
    // The offset of later blocks must be reset too, not only that of the first.
    EXPECT_EQ(block(1)->sb_off, 0);
}

TEST_F(Scribble, LargeRequestGetsNewBlockAndSmallOnesStayFirstFit)
{
    auto *small = static_cast<char *>(scribble_get(100));
    ASSERT_EQ(block_count(), 1);
    const ptrdiff_t room = block(0)->sb_size - block(0)->sb_off;

    // Asking for exactly the room left still fails to fit, since the request is rounded up to more
    // than was asked.
    auto *big = static_cast<char *>(scribble_get(room));  // grows past the room left
    ASSERT_EQ(block_count(), 2);
    EXPECT_EQ(big, start_of(block(1)));

    auto *next_small = static_cast<char *>(scribble_get(10));
    // The first request of 100 took 104 bytes, so this one starts right behind it.
    EXPECT_EQ(next_small, small + 104);  // still from the oldest block
}

TEST_F(Scribble, ManyUnevenBlocksStayFirstFit)
{
    // Mixed requests leave many blocks with uneven room; each request must
    // come from the oldest block with room for it, as a walk finds it, and
    // so again after everything is declared free.
    unsigned state = 12345;
    auto next = [&state](unsigned n) {
        // A generator with a fixed seed repeats the same requests in each run; the unsigned
        // arithmetic wraps by definition.
        state = state * 1103515245u + 12345u;
        return static_cast<ptrdiff_t>((state >> 16) % n);
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4000; ++i) {
            // About one request in ten is large, 4000 to 12999 bytes, and the rest stay below 400.
            // The large ones leave gaps that later small ones must fill.
            ptrdiff_t asked = next(10) == 0 ? 4000 + next(9000) : next(400);
            ptrdiff_t taken = (asked + 4) & ~static_cast<ptrdiff_t>(3);
            // The expected place is worked out before the request, because scribble_get moves the
            // offset it is based on.
            const scrib_buf_t *fit = scribble_blocks();
            while (fit != nullptr && fit->sb_size - fit->sb_off < taken)
                fit = fit->sb_next;
            char *expected = fit != nullptr ? start_of(fit) + fit->sb_off : nullptr;
            auto *got = static_cast<char *>(scribble_get(asked));
            if (expected == nullptr)
                expected = start_of(block(block_count() - 1));  // a new block
            ASSERT_EQ(got, expected) << "round " << round << ", request " << i;
        }
        ASSERT_GT(block_count(), 100);
        scribble_free();
    }
}

TEST_F(Scribble, MemoryIsUsableAndDistinct)
{
    char *a = scribble_strdup("hello world", 5);
    char *b = scribble_strdup("abc", 3);
    // Only the first five characters are copied, and a terminating NUL is added after them.
    EXPECT_STREQ(a, "hello");
    EXPECT_STREQ(b, "abc");
    auto *wide = static_cast<char *>(xscribble_get(3 * SCRIBBLE_UNIT));
    std::memset(wide, 'x', 3 * SCRIBBLE_UNIT);
    EXPECT_STREQ(a, "hello");
}

TEST_F(Scribble, ImpossibleRequestsFailCleanly)
{
    EXPECT_EQ(scribble_get(-1), nullptr);
    // Rounding this size up would overflow, so it has to be refused before any arithmetic on it,
    // and without adding a block.
    EXPECT_EQ(scribble_get(PTRDIFF_MAX), nullptr);
    EXPECT_EQ(block_count(), 0);
}

TEST_F(Scribble, DeinitEmptiesTheList)
{
    scribble_get(1);
    scribble_get(20000);
    scribble_deinit();
    EXPECT_EQ(scribble_blocks(), nullptr);
    // The allocator takes requests again after scribble_deinit without another scribble_init,
    // starting with a fresh list.
    ASSERT_NE(scribble_get(1), nullptr);
    EXPECT_EQ(block_count(), 1);
}

}  // namespace
