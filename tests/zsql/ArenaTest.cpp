/*
 * Checks how the splitter arena hands out memory: bump allocation inside the current block, a new
 * block when a request does not fit, and a separate block for large requests. Most tests run on a
 * fixture that initialises the arena before the body and releases it afterwards. The release test
 * stands outside the fixture because it drives init and release itself, in the order a reuse
 * needs.
 */
#include "zsql/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

struct ArenaTest : ::testing::Test {
    std::unique_ptr<zsql::splitter_arena> arena = std::make_unique<zsql::splitter_arena>();
    void SetUp() override { zsql::arena_init(arena.get()); }
    void TearDown() override { zsql::arena_release(arena.get()); }
};

TEST_F(ArenaTest, SmallRequestsAreAlignedZeroedAndBumpInPlace) {
    char* a = static_cast<char*>(zsql::arena_alloc(arena.get(), 3));
    char* b = static_cast<char*>(zsql::arena_alloc(arena.get(), 8));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    // The 3-byte request is rounded up to 8, so the second pointer lies 8 bytes after the first.
    EXPECT_EQ(b - a, 8);
    EXPECT_EQ(std::memcmp(b, "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_EQ(arena->reserved, zsql::kArenaBlockSize);
    // A zero-byte request hands out the next free byte without advancing.
    void* zero = zsql::arena_alloc(arena.get(), 0);
    EXPECT_EQ(zero, zsql::arena_alloc(arena.get(), 8));
}

TEST_F(ArenaTest, BlockPayloadFitsAFreshBlockAndOneByteMoreGetsItsOwn) {
    zsql::arena_alloc(arena.get(), 8);
    void* full =
        zsql::arena_alloc(arena.get(), zsql::kArenaBlockPayload);  // does not fit what is left: new block
    EXPECT_EQ(arena->reserved, 2 * zsql::kArenaBlockSize);
    EXPECT_EQ(static_cast<char*>(full) + zsql::kArenaBlockPayload, arena->end);

    char* next_before = arena->next;
    zsql::arena_alloc(arena.get(), zsql::kArenaBlockPayload + 1);  // large: a block of its own
    // Payload + 1 rounds up to payload + 8, and the block itself adds another 8 bytes to the
    // reserved total.
    EXPECT_EQ(arena->reserved, 2 * zsql::kArenaBlockSize + zsql::kArenaBlockPayload + 8 + 8);
    // The large block does not become the current one, so the bump position must stay put.
    EXPECT_EQ(arena->next, next_before);
}

TEST_F(ArenaTest, SmallRequestAfterLargeUsesTheCurrentBlock) {
    char* first = static_cast<char*>(zsql::arena_alloc(arena.get(), 16));
    char* large = static_cast<char*>(zsql::arena_alloc(arena.get(), 10000));
    std::memset(large, 0xAB, 10000);
    char* small = static_cast<char*>(zsql::arena_alloc(arena.get(), 16));
    EXPECT_EQ(small, first + 16);
}

TEST_F(ArenaTest, CopiesTexts) {
    EXPECT_STREQ(zsql::arena_strdup(arena.get(), "md.quote"), "md.quote");
    // Lengths are explicit: only 2 of the 5 characters of "15xyz" are taken, and the result is
    // terminated.
    EXPECT_STREQ(zsql::arena_concat(arena.get(), "-", 1, "15xyz", 2), "-15");
}

TEST(ArenaReleaseTest, ReleasingAnUngrownArenaFreesNothing) {
    auto arena = std::make_unique<zsql::splitter_arena>();
    zsql::arena_init(arena.get());
    zsql::arena_alloc(arena.get(), 100);
    zsql::arena_release(arena.get());
    EXPECT_EQ(arena->blocks, arena->inplace);
    // Grown arenas release every heap block (checked by the leak sanitizer) and can start again.
    for (int i = 0; i < 10; ++i) zsql::arena_alloc(arena.get(), 3000);
    zsql::arena_release(arena.get());
    // Init must follow release before reuse; it brings the reserved total back to one block.
    zsql::arena_init(arena.get());
    EXPECT_EQ(arena->reserved, zsql::kArenaBlockSize);
}

}  // namespace
