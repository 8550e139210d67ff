// Value and flag columns of column-table answers. Each starts with a presence bitmap of one bit per row
// (most significant bit first). All return the bytes read, or -1 when the input is broken; nothing is
// written outside `count` rows of `width` bytes.
#pragma once

#include <cstdint>

namespace tables {

// 32-bit running sums from 0: a set bit adds the signed varint that follows, a clear bit adds 0.
int DecodeIntColumn(const uint8_t* in, const uint8_t* end, uint8_t* values, int width, uint32_t count);
// Row 0 starts at 0, every later row as the row before; a set bit takes the next raw byte. `flags` may
// be null (the bytes are read and dropped).
int DecodeColumnFlags(const uint8_t* in, const uint8_t* end, uint8_t* flags, uint32_t count);
// Each row against the row before (row 0 against zero bytes); variable-length types carry their bytes
// by bit, a clear bit leaving the row empty. An empty input decodes nothing.
int DecodeColumnValues(const uint8_t* in, const uint8_t* end, uint8_t* values, int width, int32_t type,
                       uint32_t count);

}  // namespace tables
