// A small open-addressing map from 64-bit keys to caller-owned values: linear probing within 8 slots
// of a key's home, kept below half full, doubled when it is not. The query client keeps its binary
// values in it. Keys come from server answers: a crowded home grows the table only while it is at
// least an eighth full; keys that still find no slot go to an ordered overflow, so keys a server
// chose to collide cost a logarithm each, never a table of gigabytes.
#pragma once

#include <cstdint>

namespace tables {

struct inthash_slot {
    int64_t key;
    void* value;
};

struct inthash_overflow;

struct inthash_map {
    int32_t capacity;
    int32_t size;            // slots in use (the overflow's keys not counted)
    inthash_slot* slots;
    uint64_t* in_use;        // one bit a slot
    inthash_overflow* overflow;  // null until a key finds no slot in a table that may not grow
};

enum : int {
    kIntHashOk = 0,
    kIntHashFull = -2,
    kIntHashMissing = -3,
    kIntHashNoMemory = -4,
    kIntHashPresent = -5,
};

constexpr int32_t kIntHashInitialCapacity = 37;
constexpr int kIntHashProbeLimit = 8;

inthash_map* inthash_new();
// 0, -5 when the key is present (the stored value stays), -4 when the table cannot grow.
int inthash_put(inthash_map* map, int64_t key, void* value);
// 0 and the value, or -3 with the value set to null.
int inthash_get(const inthash_map* map, int64_t key, void** value);
// Hands every stored value to `release` (when given), last slot first, then frees the map.
void inthash_free(inthash_map* map, void (*release)(void* value, void* user), void* user);
// Home slot of a key in a table of `capacity` slots.
int32_t inthash_hash(int64_t key, int32_t capacity);
// Keys held in the overflow.
int32_t inthash_overflow_size(const inthash_map* map);

}  // namespace tables
