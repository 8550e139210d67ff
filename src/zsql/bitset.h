// Bit map of child positions in a changed-copy record: bit i in byte i / 8, least significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zsql {

class ChildBitset {
  public:
    explicit ChildBitset(size_t count) : bytes_((count + 7) / 8, 0) {}
    void set(size_t i) { bytes_[i / 8] = static_cast<uint8_t>(bytes_[i / 8] | (1u << (i % 8))); }
    bool test(size_t i) const { return (bytes_[i / 8] >> (i % 8)) & 1u; }
    bool any() const {
        for (uint8_t b : bytes_) {
            if (b) return true;
        }
        return false;
    }
    size_t size() const { return bytes_.size(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace zsql
