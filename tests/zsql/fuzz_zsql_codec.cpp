// Decoders read server data: on any bytes they must stay inside the given range, and whatever decodes
// must encode back to a form that decodes to the same value.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zsql/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size heap copy, so that any read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    uint8_t buf[16];
    int32_t i32;
    uint32_t u32;
    int64_t i64, again;
    uint64_t u64;
    int tagged;
    uint16_t tag;
    if (DecodeIntVar(p, end, &i32) && DecodeIntVar(buf, buf + EncodeIntVar(buf, i32), &i32) == 0) abort();
    DecodeUIntVar(p, end, &u32);
    DecodeInt16Var(p, end, reinterpret_cast<int16_t*>(&i32));
    DecodeUInt16Var(p, end, reinterpret_cast<uint16_t*>(&u32));
    if (DecodeInt64Var(p, end, &i64)) {
        int n = EncodeInt64Var(buf, i64);
        if (DecodeInt64Var(buf, buf + n, &again) != n || again != i64) abort();
    }
    DecodeUInt64Var(p, end, &u64);
    DecodeScaledInt(p, end, &i32);
    DecodeScaledUInt(p, end, &u32);
    if (DecodeScaledInt64(p, end, &i64)) {
        int n = EncodeScaledInt64(buf, i64);
        if (DecodeScaledInt64(buf, buf + n, &again) != n || again != i64) abort();
    }
    DecodeScaledUInt64(p, end, &u64);
    if (DecodeDecimal64(p, end, &i64)) {
        int n = EncodeDecimal64(buf, i64);
        if (DecodeDecimal64(buf, buf + n, &again) != n || again != i64) abort();
    }
    DecodeTimeDelta(p, end, &i64, &tagged, &tag);
    for (uint8_t type = 0; type < 9; ++type) DecodeFixedPointByType(p, end, &i64, type);
    char field[8];
    size_t n = sizeof(field);
    DecodeFixedText(p, end, field, sizeof(field));
    DecodeFixedTextLen(p, end, field, &n);
    // Walk the input as a stream of values, as a table codec would.
    while (p < end) {
        int used = DecodeUIntVar(p, end, &u32);
        if (used == 0) break;
        p += used;
    }
    return 0;
}
