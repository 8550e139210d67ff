/*
 * Appends numbers and raw bytes at one advancing position. Numbers are split by shifting, lowest
 * byte first, so the output is the same whatever the host's byte order. The position is not
 * compared with any length, so the buffer must be sized beforehand.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace formula {

// Writes little-endian numbers and raw bytes into a buffer the caller has sized.
class ByteWriter {
  public:
    explicit ByteWriter(uint8_t* buffer) : m_buffer(buffer) {}

    void I32(int32_t value) { U64(static_cast<uint32_t>(value), 4); }
    void I64(int64_t value) { U64(static_cast<uint64_t>(value), 8); }
    void F64(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        U64(bits, 8);
    }
    void Byte(uint8_t value) { m_buffer[m_pos++] = value; }
    void Bytes(const void* data, size_t length) {
        if (length > 0) std::memcpy(m_buffer + m_pos, data, length);
        m_pos += length;
    }
    // Skipped bytes keep their old content; Position and At let the caller fill them later.
    void Skip(size_t length) { m_pos += length; }
    size_t Position() const { return m_pos; }
    uint8_t* At(size_t position) const { return m_buffer + position; }

  private:
    void U64(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) m_buffer[m_pos++] = static_cast<uint8_t>(value >> (8 * i));
    }

    uint8_t* m_buffer;
    size_t m_pos = 0;
};

}  // namespace formula
