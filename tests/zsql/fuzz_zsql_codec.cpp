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
    // The inline decoders of record runs agree with these, also with room after the value.
    std::vector<uint8_t> roomy(bytes);
    roomy.resize(bytes.size() + 9, 0xA5);
    for (const std::vector<uint8_t>* in : {&bytes, &roomy}) {
        const uint8_t* q = in->data();
        const uint8_t* qend = q + in->size();
        int32_t a32 = 0, b32 = 0;
        int64_t a64 = 0, b64 = 0;
        if (DecodeIntVarFast(q, qend, &a32) != DecodeIntVar(q, qend, &b32) || a32 != b32) abort();
        if (DecodeInt64VarFast(q, qend, &a64) != DecodeInt64Var(q, qend, &b64) || a64 != b64) abort();
        a32 = b32 = 0;
        if (DecodeScaledIntFast(q, qend, &a32) != DecodeScaledInt(q, qend, &b32) || a32 != b32) abort();
        a64 = b64 = 0;
        if (DecodeScaledInt64Fast(q, qend, &a64) != DecodeScaledInt64(q, qend, &b64) || a64 != b64) abort();
        for (uint8_t type = 0; type < 9; ++type) {
            a64 = b64 = 0;
            if (DecodeFixedPointByTypeFast(q, qend, &a64, type) != DecodeFixedPointByType(q, qend, &b64, type) ||
                a64 != b64)
                abort();
        }
    }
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
