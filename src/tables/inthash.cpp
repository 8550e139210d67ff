#include "tables/inthash.h"

#include <cstdlib>

namespace tables {

namespace {
// Signed 64-bit arithmetic without overflow faults: sums and left shifts wrap, right shifts are
// arithmetic.
inline int64_t Add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t Shl(int64_t a, int n) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) << n);
}

int FindSlot(const inthash_map* map, int64_t key) {
    if (map->size >= map->capacity / 2) return kIntHashFull;
    int32_t index = inthash_hash(key, map->capacity);
    for (int probe = 0; probe < kIntHashProbeLimit; ++probe) {
        const inthash_slot& slot = map->slots[index];
        if (!slot.in_use || slot.key == key) return index;
        if (++index == map->capacity) index = 0;
    }
    return kIntHashFull;
}

int Grow(inthash_map* map) {
    int64_t wanted = static_cast<int64_t>(map->capacity) * 2;
    if (wanted > 0x3FFFFFFF) return kIntHashNoMemory;
    auto* fresh = static_cast<inthash_slot*>(calloc(static_cast<size_t>(wanted), sizeof(inthash_slot)));
    if (!fresh) return kIntHashNoMemory;
    inthash_slot* old = map->slots;
    int32_t old_capacity = map->capacity;
    map->slots = fresh;
    map->capacity = static_cast<int32_t>(wanted);
    map->size = 0;
    int result = kIntHashOk;
    for (int32_t i = 0; i < old_capacity && result == kIntHashOk; ++i)
        if (old[i].in_use) result = inthash_put(map, old[i].key, old[i].value);
    free(old);
    return result;
}
}  // namespace

int32_t inthash_hash(int64_t key, int32_t capacity) {
    int64_t a = key;
    a = Add(Add(a, 0x7ed55d16), Shl(a, 12));
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = Add(Add(a, 0x165667b1), Shl(a, 5));
    a = Add(a, 0xd3a2646c) ^ Shl(a, 9);
    a = Add(Add(a, 0xfd7046c5), Shl(a, 3));
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    int64_t home = a % capacity;
    return static_cast<int32_t>(home < 0 ? home + capacity : home);
}

inthash_map* inthash_new() {
    auto* map = static_cast<inthash_map*>(malloc(sizeof(inthash_map)));
    if (!map) return nullptr;
    map->slots = static_cast<inthash_slot*>(calloc(kIntHashInitialCapacity, sizeof(inthash_slot)));
    if (!map->slots) {
        free(map);
        return nullptr;
    }
    map->capacity = kIntHashInitialCapacity;
    map->size = 0;
    return map;
}

int inthash_put(inthash_map* map, int64_t key, void* value) {
    int index;
    while ((index = FindSlot(map, key)) == kIntHashFull) {
        int grown = Grow(map);
        if (grown != kIntHashOk) return grown;
    }
    inthash_slot& slot = map->slots[index];
    if (slot.in_use) return kIntHashPresent;
    slot.key = key;
    slot.value = value;
    slot.in_use = 1;
    ++map->size;
    return kIntHashOk;
}

int inthash_get(const inthash_map* map, int64_t key, void** value) {
    int32_t index = inthash_hash(key, map->capacity);
    for (int probe = 0; probe < kIntHashProbeLimit; ++probe) {
        const inthash_slot& slot = map->slots[index];
        if (slot.in_use && slot.key == key) {
            *value = slot.value;
            return kIntHashOk;
        }
        if (++index == map->capacity) index = 0;
    }
    *value = nullptr;
    return kIntHashMissing;
}

void inthash_free(inthash_map* map, void (*release)(void* value, void* user), void* user) {
    if (!map) return;
    for (int32_t i = map->capacity - 1; i >= 0; --i) {
        inthash_slot& slot = map->slots[i];
        if (!slot.in_use) continue;
        slot.in_use = 0;
        if (release) release(slot.value, user);
    }
    free(map->slots);
    free(map);
}

}  // namespace tables
