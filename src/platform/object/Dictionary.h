#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/object/Value.h"

namespace platform {

// A dictionary that keeps its keys in insertion order (pages, styles and scripts list entries in the
// order they were written). Small dictionaries search linearly; larger ones keep a hash index.
class Dictionary {
  public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    Dictionary(const Dictionary& other) : entries_(other.entries_) { rebuildIndex(); }
    Dictionary(Dictionary&&) noexcept = default;
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&&) noexcept = default;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The entry's value, or nullptr.
    const Value* find(std::string_view key) const;
    // The entry's value, or null.
    Value objectForKey(std::string_view key) const;
    // Replaces an entry in place (keeping its position) or appends a new one.
    void setObject(Value value, std::string_view key);
    bool removeObjectForKey(std::string_view key);
    std::vector<std::string> allKeys() const;

    bool operator==(const Dictionary& other) const;

  private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    static constexpr size_t kIndexFrom = 8;

    ptrdiff_t indexOf(std::string_view key) const;
    void rebuildIndex();

    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

}  // namespace platform
