// Appending ZSQL's variable-length integers to a byte buffer (answers, cache packs).
#pragma once

#include <cstdint>
#include <vector>

#include "zsql/codec.h"

inline void PutIntVar(std::vector<uint8_t>* out, int32_t v) {
    uint8_t buf[10];
    out->insert(out->end(), buf, buf + EncodeIntVar(buf, v));
}
inline void PutUIntVar(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t buf[10];
    out->insert(out->end(), buf, buf + EncodeUIntVar(buf, v));
}
inline void PutInt16Var(std::vector<uint8_t>* out, int16_t v) {
    uint8_t buf[10];
    out->insert(out->end(), buf, buf + EncodeInt16Var(buf, v));
}
inline void PutInt64Var(std::vector<uint8_t>* out, int64_t v) {
    uint8_t buf[10];
    out->insert(out->end(), buf, buf + EncodeInt64Var(buf, v));
}
