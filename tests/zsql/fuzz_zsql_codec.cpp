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
    if (zsql::DecodeIntVar(p, end, &i32) &&
        zsql::DecodeIntVar(buf, buf + zsql::EncodeIntVar(buf, i32), &i32) == 0)
        abort();
    zsql::DecodeUIntVar(p, end, &u32);
    zsql::DecodeInt16Var(p, end, reinterpret_cast<int16_t*>(&i32));
    zsql::DecodeUInt16Var(p, end, reinterpret_cast<uint16_t*>(&u32));
    if (zsql::DecodeInt64Var(p, end, &i64)) {
        int n = zsql::EncodeInt64Var(buf, i64);
        if (zsql::DecodeInt64Var(buf, buf + n, &again) != n || again != i64) abort();
    }
    zsql::DecodeUInt64Var(p, end, &u64);
    zsql::DecodeScaledInt(p, end, &i32);
    zsql::DecodeScaledUInt(p, end, &u32);
    if (zsql::DecodeScaledInt64(p, end, &i64)) {
        int n = zsql::EncodeScaledInt64(buf, i64);
        if (zsql::DecodeScaledInt64(buf, buf + n, &again) != n || again != i64) abort();
    }
    zsql::DecodeScaledUInt64(p, end, &u64);
    if (zsql::DecodeDecimal64(p, end, &i64)) {
        int n = zsql::EncodeDecimal64(buf, i64);
        if (zsql::DecodeDecimal64(buf, buf + n, &again) != n || again != i64) abort();
    }
    zsql::DecodeTimeDelta(p, end, &i64, &tagged, &tag);
    for (uint8_t type = 0; type < 9; ++type) zsql::DecodeFixedPointByType(p, end, &i64, type);
    // The inline decoders of record runs agree with these, also with room after the value.
    std::vector<uint8_t> roomy(bytes);
    roomy.resize(bytes.size() + 9, 0xA5);
    for (const std::vector<uint8_t>* in : {&bytes, &roomy}) {
        const uint8_t* q = in->data();
        const uint8_t* qend = q + in->size();
        int32_t a32 = 0, b32 = 0;
        int64_t a64 = 0, b64 = 0;
        if (zsql::DecodeIntVarFast(q, qend, &a32) != zsql::DecodeIntVar(q, qend, &b32) || a32 != b32) abort();
        if (zsql::DecodeInt64VarFast(q, qend, &a64) != zsql::DecodeInt64Var(q, qend, &b64) || a64 != b64)
            abort();
        a32 = b32 = 0;
        if (zsql::DecodeScaledIntFast(q, qend, &a32) != zsql::DecodeScaledInt(q, qend, &b32) || a32 != b32)
            abort();
        a64 = b64 = 0;
        if (zsql::DecodeScaledInt64Fast(q, qend, &a64) != zsql::DecodeScaledInt64(q, qend, &b64) ||
            a64 != b64)
            abort();
        for (uint8_t type = 0; type < 9; ++type) {
            a64 = b64 = 0;
            if (zsql::DecodeFixedPointByTypeFast(q, qend, &a64, type) !=
                    zsql::DecodeFixedPointByType(q, qend, &b64, type) ||
                a64 != b64)
                abort();
        }
    }
    char field[8];
    size_t n = sizeof(field);
    zsql::DecodeFixedText(p, end, field, sizeof(field));
    zsql::DecodeFixedTextLen(p, end, field, &n);
    // Walk the input as a stream of values, as a table codec would.
    while (p < end) {
        int used = zsql::DecodeUIntVar(p, end, &u32);
        if (used == 0) break;
        p += used;
    }
    return 0;
}
