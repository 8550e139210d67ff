#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace formula {

// Bounds-checked reading of map and shapefile bytes: a read that does not fit answers false.
namespace map_bytes {

inline int32_t SwapBig(int32_t value) {
    return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value)));
}

struct Reader {
    const uint8_t* data;
    size_t size;

    bool Has(size_t at, size_t length) const { return at <= size && length <= size - at; }
    bool Bytes(size_t at, void* to, size_t length) const {
        if (!Has(at, length)) return false;
        if (length > 0) std::memcpy(to, data + at, length);
        return true;
    }
    template <typename T>
    bool Le(size_t at, T* value) const { return Bytes(at, value, sizeof(T)); }
    bool Le16(size_t at, uint16_t* value) const { return Le(at, value); }
    bool Le32(size_t at, int32_t* value) const { return Le(at, value); }
    bool Le32(size_t at, uint32_t* value) const { return Le(at, value); }
    bool Big32(size_t at, int32_t* value) const {
        if (!Le32(at, value)) return false;
        *value = SwapBig(*value);
        return true;
    }
};

// A map name that stays a file name in the map folder: 1 to 63 bytes, no '/', not starting with '.'.
inline bool IsMapName(const char* name) {
    return name != nullptr && name[0] != 0 && name[0] != '.' && std::strlen(name) < 64 &&
           std::strchr(name, '/') == nullptr;
}

// The whole file, or false when it cannot be opened or read.
bool ReadFile(const char* path, std::vector<uint8_t>* out);

}  // namespace map_bytes

}  // namespace formula
