/*
 * Stores caller-owned pointers under 64-bit keys in a growing slot table, and sets aside in an
 * ordered map the keys that find no slot near their home. A put probes a few slots; when the table
 * is half full, or crowded while still allowed to grow, it doubles and tries again, otherwise the
 * key goes to the overflow. A lookup walks the same slots and then the overflow. Keys are not
 * removed singly, so a taken slot stays taken until Grow rebuilds the table or the map is freed.
 */
#include "tables/inthash.h"

#include <cstdlib>
#include <map>
#include <new>

namespace tables {

struct inthash_overflow {
    std::map<int64_t, void*> entries;
};

namespace {

// Overflow keys do not count here. At the first capacity of 37 the limit is 18, so with 18 slots
// in use the next put doubles the table to 74.
bool HalfFull(const inthash_map* map) { return map->size >= map->capacity / 2; }

// A crowded home grows the table only while that keeps it at least an eighth full: past that the
// crowding is the keys', not the load's, and doubling would not part them (keys a server chose to
// share their home at every size took the table to gigabytes).
bool MayGrowForCrowding(const inthash_map* map) {
    // With 37 slots this holds from four used slots on: 8 * 5 is 40, above 37, while 8 * 4 is only
    // 32.
    return static_cast<int64_t>(map->capacity) < int64_t{8} * (map->size + 1);
}

inline bool Used(const inthash_map* map, int32_t i) { return (map->in_use[i >> 6] >> (i & 63)) & 1; }

// The slot holding the key or the first free one within the probe limit; -2 when there is neither.
int Probe(const inthash_map* map, int64_t key) {
    int32_t index = inthash_hash(key, map->capacity);
    for (int probe = 0; probe < kIntHashProbeLimit; ++probe) {
        // The bit is tested first because a free slot's key was never written and must not be
        // read.
        if (!Used(map, index) || map->slots[index].key == key) return index;
        if (++index == map->capacity) index = 0;
    }
    return kIntHashFull;
}

void Take(inthash_map* map, int32_t index, int64_t key, void* value) {
    map->slots[index] = inthash_slot{key, value};
    map->in_use[index >> 6] |= uint64_t{1} << (index & 63);
    ++map->size;
}

void** OverflowFind(const inthash_map* map, int64_t key) {
    if (!map->overflow) return nullptr;
    auto it = map->overflow->entries.find(key);
    return it == map->overflow->entries.end() ? nullptr : &it->second;
}

int OverflowPut(inthash_map* map, int64_t key, void* value) {
    try {
        if (!map->overflow) map->overflow = new inthash_overflow;
        // emplace leaves an existing entry alone, so a repeated key reports present and keeps its
        // first value.
        return map->overflow->entries.emplace(key, value).second ? kIntHashOk : kIntHashPresent;
    } catch (const std::bad_alloc&) {
        return kIntHashNoMemory;
    }
}

size_t Words(int64_t capacity) { return static_cast<size_t>((capacity + 63) / 64); }

int Grow(inthash_map* map) {
    const int64_t wanted = static_cast<int64_t>(map->capacity) * 2;
    if (wanted > 0x3FFFFFFF) return kIntHashNoMemory;
    auto* slots = static_cast<inthash_slot*>(malloc(static_cast<size_t>(wanted) * sizeof(inthash_slot)));
    auto* used = static_cast<uint64_t*>(calloc(Words(wanted), sizeof(uint64_t)));
    if (!slots || !used) {
        free(slots);
        free(used);
        return kIntHashNoMemory;
    }
    // Up to here the map is untouched, so a failed allocation leaves it as it was. From here Probe
    // and Take work on the new arrays, and size restarts at 0 because Take counts each moved key
    // again.
    inthash_slot* oldSlots = map->slots;
    uint64_t* oldUsed = map->in_use;
    const int32_t oldCapacity = map->capacity;
    map->slots = slots;
    map->in_use = used;
    map->capacity = static_cast<int32_t>(wanted);
    map->size = 0;
    int result = kIntHashOk;
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (!((oldUsed[i >> 6] >> (i & 63)) & 1)) continue;
        const int index = Probe(map, oldSlots[i].key);
        if (index >= 0)
            Take(map, index, oldSlots[i].key, oldSlots[i].value);
        else if (OverflowPut(map, oldSlots[i].key, oldSlots[i].value) != kIntHashOk)
            result = kIntHashNoMemory;
    }
    free(oldSlots);
    free(oldUsed);
    // Kept-aside keys that now find a slot move in.
    if (map->overflow) {
        auto& entries = map->overflow->entries;
        for (auto it = entries.begin(); it != entries.end();) {
            const int index = Probe(map, it->first);
            if (index < 0) {
                ++it;
                continue;
            }
            Take(map, index, it->first, it->second);
            // erase returns the next entry, which keeps the walk valid after a removal.
            it = entries.erase(it);
        }
    }
    return result;
}

}  // namespace

// Fibonacci hashing: the key times 2^64 over the golden ratio, its top half scaled to the table. Ids
// that follow each other land evenly apart.
int32_t inthash_hash(int64_t key, int32_t capacity) {
    // The multiplication wraps by design. With 37 slots the keys 1, 2 and 3 land on 22, 8 and 31;
    // the result stays below capacity, so it needs no further reduction.
    const uint64_t h = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<int32_t>(((h >> 32) * static_cast<uint64_t>(capacity)) >> 32);
}

inthash_map* inthash_new() {
    auto* map = static_cast<inthash_map*>(malloc(sizeof(inthash_map)));
    if (!map) return nullptr;
    map->slots = static_cast<inthash_slot*>(malloc(kIntHashInitialCapacity * sizeof(inthash_slot)));
    // Zeroed bits mark every slot free. The slots themselves stay unset, since a slot is read only
    // once its bit is set.
    map->in_use = static_cast<uint64_t*>(calloc(Words(kIntHashInitialCapacity), sizeof(uint64_t)));
    if (!map->slots || !map->in_use) {
        free(map->slots);
        free(map->in_use);
        free(map);
        return nullptr;
    }
    map->capacity = kIntHashInitialCapacity;
    map->size = 0;
    map->overflow = nullptr;
    return map;
}

int inthash_put(inthash_map* map, int64_t key, void* value) {
    for (;;) {
        // A half-full table is not probed: it grows first, and the loop starts over with the key's
        // new home.
        const int index = HalfFull(map) ? kIntHashFull : Probe(map, key);
        if (index >= 0) {
            if (Used(map, index) || OverflowFind(map, key)) return kIntHashPresent;
            Take(map, index, key, value);
            return kIntHashOk;
        }
        if (!HalfFull(map) && !MayGrowForCrowding(map)) {
            void* held = nullptr;
            // Probe met neither the key nor a free slot, so at this point only the overflow can
            // still hold it.
            if (inthash_get(map, key, &held) == kIntHashOk) return kIntHashPresent;
            return OverflowPut(map, key, value);
        }
        const int grown = Grow(map);
        if (grown != kIntHashOk) return grown;
    }
}

int inthash_get(const inthash_map* map, int64_t key, void** value) {
    int32_t index = inthash_hash(key, map->capacity);
    for (int probe = 0; probe < kIntHashProbeLimit; ++probe) {
        if (Used(map, index) && map->slots[index].key == key) {
            *value = map->slots[index].value;
            return kIntHashOk;
        }
        if (++index == map->capacity) index = 0;
    }
    if (void** held = OverflowFind(map, key)) {
        *value = *held;
        return kIntHashOk;
    }
    *value = nullptr;
    return kIntHashMissing;
}

int32_t inthash_overflow_size(const inthash_map* map) {
    return map && map->overflow ? static_cast<int32_t>(map->overflow->entries.size()) : 0;
}

// Overflow values are released after the slots, in rising key order. Without a release function
// only the map's own memory goes, and the values stay with the caller.
void inthash_free(inthash_map* map, void (*release)(void* value, void* user), void* user) {
    if (!map) return;
    for (int32_t i = map->capacity - 1; i >= 0; --i)
        if (Used(map, i) && release) release(map->slots[i].value, user);
    if (map->overflow) {
        if (release)
            for (auto& [key, value] : map->overflow->entries) release(value, user);
        delete map->overflow;
    }
    free(map->slots);
    free(map->in_use);
    free(map);
}

}  // namespace tables
