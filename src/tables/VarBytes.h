// Appending ZSQL's variable-length integers to a byte buffer (answers, cache packs).
#pragma once

#include <cstdint>
#include <vector>

#include "zsql/codec.h"

namespace tables {

// The encoder's return value is the number of bytes it wrote, so just those are appended and the
// rest of the buffer is dropped. Bytes already in the vector stay in front of them.
inline void PutIntVar(std::vector<uint8_t>* out, int32_t v) {
    uint8_t buf[10];
    out->insert(out->end(), buf, buf + zsql::EncodeIntVar(buf, v));
}
inline void PutUIntVar(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t buf[10];
    out->insert(out->end(), buf, buf + zsql::EncodeUIntVar(buf, v));
}
inline void PutInt16Var(std::vector<uint8_t>* out, int16_t v) {
    uint8_t buf[10];
    out->insert(out->end(), buf, buf + zsql::EncodeInt16Var(buf, v));
}
// The 64-bit form shares the ten-byte scratch buffer, which must hold the longest encoding.
inline void PutInt64Var(std::vector<uint8_t>* out, int64_t v) {
    uint8_t buf[10];
    out->insert(out->end(), buf, buf + zsql::EncodeInt64Var(buf, v));
}

}  // namespace tables
