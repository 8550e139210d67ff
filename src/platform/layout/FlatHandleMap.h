// A map from 64-bit handles to small values in one flat table (open addressing, linear probing). A
// layout system adds and drops thousands of entries per rebuild: the table keeps its room across
// clear(), so a rebuild allocates nothing per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

template <typename V>
class FlatHandleMap {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    V* find(uint64_t key) {
        if (table_.empty()) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            Entry& e = table_[i];
            if (!e.used) return nullptr;
            if (e.key == key) return &e.value;
        }
    }
    const V* find(uint64_t key) const { return const_cast<FlatHandleMap*>(this)->find(key); }
    bool contains(uint64_t key) const { return find(key) != nullptr; }

    // The value under the key, made (value-initialised) when missing; second tells whether it was.
    std::pair<V*, bool> tryEmplace(uint64_t key) {
        if ((size_ + 1) * 4 > table_.size() * 3) grow();
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            Entry& e = table_[i];
            if (!e.used) {
                e.used = true;
                e.key = key;
                ++size_;
                return {&e.value, true};
            }
            if (e.key == key) return {&e.value, false};
        }
    }

    bool erase(uint64_t key) {
        if (table_.empty()) return false;
        size_t i = home(key);
        for (;; i = (i + 1) & mask()) {
            if (!table_[i].used) return false;
            if (table_[i].key == key) break;
        }
        // Backward shift: later entries of the same probe run move up, so no tombstones pile up.
        for (size_t j = (i + 1) & mask();; j = (j + 1) & mask()) {
            Entry& e = table_[j];
            if (!e.used) break;
            const size_t k = home(e.key);
            const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays) continue;
            table_[i].key = e.key;
            table_[i].value = std::move(e.value);
            i = j;
        }
        table_[i].used = false;
        table_[i].value = V();
        --size_;
        return true;
    }

    // Empties the map and keeps its room.
    void clear() {
        if (size_ == 0) return;
        for (Entry& e : table_) {
            if (!e.used) continue;
            e.used = false;
            e.value = V();
        }
        size_ = 0;
    }

    template <typename F>
    void forEach(F&& f) const {
        for (const Entry& e : table_)
            if (e.used) f(e.key, e.value);
    }

private:
    struct Entry {
        uint64_t key = 0;
        bool used = false;
        V value{};
    };

    size_t mask() const { return table_.size() - 1; }
    // Keys are often addresses a fixed stride apart: a full mix of all their bits keeps the probe runs
    // short whatever the stride.
    size_t home(uint64_t key) const {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        return static_cast<size_t>(key) & mask();
    }
    void grow() {
        std::vector<Entry> old = std::move(table_);
        table_.clear();
        table_.resize(old.empty() ? 64 : old.size() * 2);
        size_ = 0;
        for (Entry& e : old) {
            if (!e.used) continue;
            *tryEmplace(e.key).first = std::move(e.value);
        }
    }

    std::vector<Entry> table_;
    size_t size_ = 0;
};

}  // namespace platform
