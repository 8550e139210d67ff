#include "tables/inthash.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void* Tag(intptr_t v) {
    return reinterpret_cast<void*>(v);
}

TEST(IntHash, GrowsPastHalfFullAndKeepsEveryKey) {
    tables::inthash_map* map = tables::inthash_new();
    ASSERT_NE(map, nullptr);
    for (int k = 0; k < 18; ++k)
        ASSERT_EQ(tables::inthash_put(map, k * 1000003LL, Tag(k + 1)), tables::kIntHashOk);
    EXPECT_EQ(map->capacity, 37);
    ASSERT_EQ(tables::inthash_put(map, 18 * 1000003LL, Tag(19)), tables::kIntHashOk);
    EXPECT_EQ(map->capacity, 74);
    EXPECT_EQ(map->size, 19);
    for (int k = 0; k < 19; ++k) {
        void* v = nullptr;
        ASSERT_EQ(tables::inthash_get(map, k * 1000003LL, &v), tables::kIntHashOk);
        EXPECT_EQ(v, Tag(k + 1));
    }
    tables::inthash_free(map, nullptr, nullptr);
}

TEST(IntHash, DuplicatesAndMissingKeys) {
    tables::inthash_map* map = tables::inthash_new();
    ASSERT_EQ(tables::inthash_put(map, 42, Tag(1)), tables::kIntHashOk);
    EXPECT_EQ(tables::inthash_put(map, 42, Tag(2)), tables::kIntHashPresent);
    void* v = nullptr;
    ASSERT_EQ(tables::inthash_get(map, 42, &v), tables::kIntHashOk);
    EXPECT_EQ(v, Tag(1));
    v = Tag(9);
    EXPECT_EQ(tables::inthash_get(map, 43, &v), tables::kIntHashMissing);
    EXPECT_EQ(v, nullptr);
    tables::inthash_free(map, nullptr, nullptr);
}

TEST(IntHash, CollidingKeysWithinTheProbeLimitThenGrowth) {
    tables::inthash_map* map = tables::inthash_new();
    // Keys sharing one home slot in a 37-slot table.
    std::vector<int64_t> keys;
    int32_t home = tables::inthash_hash(0, 37);
    for (int64_t k = 0; keys.size() < 9; ++k)
        if (tables::inthash_hash(k, 37) == home) keys.push_back(k);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(tables::inthash_put(map, keys[i], Tag(i + 1)), tables::kIntHashOk);
    EXPECT_EQ(map->capacity, 37);
    ASSERT_EQ(tables::inthash_put(map, keys[8], Tag(9)), tables::kIntHashOk);
    EXPECT_GT(map->capacity, 37);
    for (int i = 0; i < 9; ++i) {
        void* v = nullptr;
        ASSERT_EQ(tables::inthash_get(map, keys[i], &v), tables::kIntHashOk);
        EXPECT_EQ(v, Tag(i + 1));
    }
    tables::inthash_free(map, nullptr, nullptr);
}

TEST(IntHash, ExtremeKeysAndReleaseOfEveryValue) {
    const int64_t keys[] = {-1, INT64_MIN, INT64_MAX, static_cast<int64_t>(0x8000000000000001ULL), 0};
    for (int64_t k : keys) {
        int32_t h = tables::inthash_hash(k, 37);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, 37);
    }
    tables::inthash_map* map = tables::inthash_new();
    for (int64_t k : keys)
        ASSERT_EQ(tables::inthash_put(map, k, new int(static_cast<int>(k & 0xFF))), tables::kIntHashOk);
    int released = 0;
    tables::inthash_free(
        map,
        [](void* value, void* user) {
            delete static_cast<int*>(value);
            ++*static_cast<int*>(user);
        },
        &released);
    EXPECT_EQ(released, 5);
}

// Keys a server would choose: the same top half of the key times the hash's multiplier, so the same
// home at every table size.
int64_t KeyWithProduct(uint64_t product) {
    uint64_t inverse = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 6; ++i) inverse *= 2 - 0x9E3779B97F4A7C15ull * inverse;
    return static_cast<int64_t>(product * inverse);
}

// Nine keys a server chose to share their home at every size the table can take: the table stays
// small (it grows for their crowding only while an eighth full), the keys that find no slot are kept
// aside and found, a second put of one is refused, and freeing hands every value back.
TEST(IntHash, KeysChosenToCollideAtEverySizeKeepTheTableSmall) {
    std::vector<int64_t> keys;
    for (uint64_t j = 1; j <= 9; ++j) keys.push_back(KeyWithProduct((uint64_t{0x12345678} << 32) | j));
    for (int32_t capacity : {37, 37 << 10, 37 << 24})
        for (int64_t k : keys) ASSERT_EQ(tables::inthash_hash(k, capacity), tables::inthash_hash(keys[0], capacity));

    tables::inthash_map* map = tables::inthash_new();
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(tables::inthash_put(map, keys[i], new int(static_cast<int>(i))), tables::kIntHashOk) << i;
    EXPECT_LE(map->capacity, 74);
    EXPECT_EQ(map->size + tables::inthash_overflow_size(map), 9);
    EXPECT_GE(tables::inthash_overflow_size(map), 1);
    for (size_t i = 0; i < keys.size(); ++i) {
        void* v = nullptr;
        ASSERT_EQ(tables::inthash_get(map, keys[i], &v), tables::kIntHashOk);
        EXPECT_EQ(*static_cast<int*>(v), static_cast<int>(i));
    }
    int spare = 0;
    EXPECT_EQ(tables::inthash_put(map, keys.back(), &spare), tables::kIntHashPresent);
    // Ordinary keys after them still grow the table by its load and move the kept-aside keys in.
    for (int64_t k = 1; k <= 1000; ++k) ASSERT_EQ(tables::inthash_put(map, k, new int(-1)), tables::kIntHashOk);
    EXPECT_LE(map->capacity, 37 << 7);
    int released = 0;
    tables::inthash_free(
        map,
        [](void* value, void* user) {
            delete static_cast<int*>(value);
            ++*static_cast<int*>(user);
        },
        &released);
    EXPECT_EQ(released, 1009);
}

}  // namespace
