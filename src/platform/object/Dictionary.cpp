/*
 * Keeps the entries in a vector in insertion order and, from eight entries on, a hash index from
 * key to position beside it. Lookups by key go through indexOf, which scans the vector while the
 * index is empty, so the index must either be empty or cover every entry. Appends extend it, while
 * removal and copy assignment build it anew.
 */
#include "platform/object/Dictionary.h"

namespace platform {

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    // Going through setObject makes a repeated key keep its first position and take its last
    // value.
    for (const auto& e : entries) setObject(e.second, e.first);
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this != &other) {
        entries_ = other.entries_;
        rebuildIndex();
    }
    return *this;
}

ptrdiff_t Dictionary::indexOf(std::string_view key) const {
    if (!index_.empty()) {
        auto it = index_.find(key);
        return it == index_.end() ? -1 : static_cast<ptrdiff_t>(it->second);
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

void Dictionary::rebuildIndex() {
    index_.clear();
    if (entries_.size() < kIndexFrom) return;
    index_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

const Value* Dictionary::find(std::string_view key) const {
    ptrdiff_t i = indexOf(key);
    // The pointer leads into entries_, so a later append or removal can invalidate it.
    return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}

Value Dictionary::objectForKey(std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : Value();
}

void Dictionary::setObject(Value value, std::string_view key) {
    ptrdiff_t i = indexOf(key);
    if (i >= 0) {
        entries_[static_cast<size_t>(i)].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::string(key), std::move(value));
    if (!index_.empty()) {
        index_.emplace(entries_.back().first, entries_.size() - 1);
    } else if (entries_.size() >= kIndexFrom) {
        // The append that brings the count to eight indexes all entries at once.
        rebuildIndex();
    }
}

bool Dictionary::removeObjectForKey(std::string_view key) {
    ptrdiff_t i = indexOf(key);
    if (i < 0) return false;
    entries_.erase(entries_.begin() + i);
    // Entries behind the erased one have moved down by one, so their indexed positions are stale.
    // Going from eight entries to seven leaves the index empty, and lookups scan again.
    rebuildIndex();
    return true;
}

std::vector<std::string> Dictionary::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_) keys.push_back(e.first);
    return keys;
}

bool Dictionary::operator==(const Dictionary& other) const {
    // Equal dictionaries hold the same keys with equal values; the order of the keys does not matter.
    if (entries_.size() != other.entries_.size()) return false;
    for (const auto& e : entries_) {
        const Value* v = other.find(e.first);
        if (!v || !(*v == e.second)) return false;
    }
    return true;
}

}  // namespace platform
