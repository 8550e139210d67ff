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

}  // namespace
