// Internal to the table codecs (TableCodec*.cpp): the helpers every section shares.
#pragma once

#include "tables/TableCodec.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "zsql/codec.h"

namespace tables {

namespace {

constexpr int64_t kDivisor[11] = {0,      1,       10,       100,       1000,      10000,
                                  100000, 1000000, 10000000, 100000000, 1000000000};
constexpr int64_t kHalfStep[11] = {0, 0, 5, 50, 500, 5000, 50000, 500000, 5000000, 50000000, 500000000};
constexpr uint64_t kMask48 = (uint64_t{1} << 48) - 1;

// Zero bytes to compare against where there is no previous value.
alignas(64) constexpr uint8_t kZeros[1 << 16] = {};
inline const uint8_t* ZeroBytes(size_t n) {
    if (n <= sizeof kZeros) return kZeros;
    thread_local std::vector<uint8_t> large;
    if (large.size() < n) large.assign(n, 0);
    return large.data();
}

[[gnu::always_inline]] inline int64_t WrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
[[gnu::always_inline]] inline int64_t WrapMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline uint64_t Magnitude(int64_t v) {
    return v < 0 ? 0ull - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// Bytes a type occupies in the record, and whether it is read as signed.
inline int NaturalWidth(int t) {
    switch (t) {
        case 33:
        case 34:
        case 81:
            return 1;
        case 35:
        case 36:
            return 2;
        case 1:
        case 17:
        case 37:
        case 38:
        case 42:
        case 43:
        case 65:
            return 4;
        default:
            return 8;
    }
}
inline bool IsUnsignedType(int t) {
    return t == 34 || t == 36 || t == 38 || t == 40 || t == 43 || t == 45 || t == 81;
}

// A value widened to 64 bits by its type; never reads past min(width, natural width).
inline int64_t LoadValue(const uint8_t* p, int t, int width) {
    int natural = NaturalWidth(t);
    int n = width < natural ? width : natural;
    uint64_t bits = LoadFieldBits(p, n);
    if (natural == 8 || IsUnsignedType(t)) return static_cast<int64_t>(bits);
    int shift = 64 - 8 * natural;
    return static_cast<int64_t>(bits << shift) >> shift;
}
inline void StoreValue(uint8_t* p, int64_t v, int t, int width) {
    int natural = NaturalWidth(t);
    StoreFieldBits(p, static_cast<uint64_t>(v), width < natural ? width : natural);
}
// Cells and flag areas are mostly short: up to 16 bytes move through registers, every load before
// any store, so that an overlapping move stays right. These and the other small helpers of the record decoder
// are always inline: a call in a cell decoder makes it save registers (see zsql/codec.h).
[[gnu::always_inline]] inline void MoveUnder8(uint8_t* target, const uint8_t* source, size_t n) {
    if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, source, 4);
        memcpy(&b, source + n - 4, 4);
        memcpy(target, &a, 4);
        memcpy(target + n - 4, &b, 4);
    } else if (n > 0) {
        const uint8_t a = source[0], b = source[n / 2], c = source[n - 1];
        target[0] = a;
        target[n / 2] = b;
        target[n - 1] = c;
    }
}
[[gnu::always_inline]] inline void MoveBytes(uint8_t* target, const uint8_t* source, size_t n) {
    if (n > 16) {
        memmove(target, source, n);
    } else if (n >= 8) {
        uint64_t a, b;
        memcpy(&a, source, 8);
        memcpy(&b, source + n - 8, 8);
        memcpy(target, &a, 8);
        memcpy(target + n - 8, &b, 8);
    } else {
        MoveUnder8(target, source, n);
    }
}
[[gnu::always_inline]] inline void ZeroFill(uint8_t* target, size_t n) {
    static constexpr uint8_t kZero[16] = {};
    if (n > 16)
        memset(target, 0, n);
    else
        MoveBytes(target, kZero, n);
}
[[gnu::always_inline]] inline void CopyValue(uint8_t* target, const uint8_t* old, int width) {
    if (target != old && width > 0) MoveBytes(target, old, static_cast<size_t>(width));
}

inline int64_t TimeUnit(int t) {
    switch (t) {
        case 2:
            return 86400000;
        case 3:
            return 3600000;
        case 4:
            return 60000;
        case 6:
            return 1000;
        default:
            return 1;
    }
}
inline bool IsTimeType(int t) {
    return t >= 2 && t <= 7;
}
inline bool IsRoundedInteger(int t) {
    return (t >= 37 && t <= 40) || (t >= 42 && t <= 45);
}
inline bool IsWideInteger(int t) {
    return t == 39 || t == 40 || t == 44 || t == 45;
}

// Text lengths for the splice form: the encoder's new text, and the old text as the decoder sees it.
inline int NewTextLength(const uint8_t* text, int width, int t) {
    int n = width;
    if (t == kFieldText) {
        n = static_cast<int>(strnlen(reinterpret_cast<const char*>(text), static_cast<size_t>(width)));
    } else {
        for (int i = 0; i + 1 < width; ++i)
            if (text[i] == 0 && text[i + 1] == 0) {
                n = i;
                break;
            }
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}
inline int OldTextLength(const uint8_t* text, int width) {
    for (int i = 0; i + 1 < width; ++i)
        if (text[i] == 0 && text[i + 1] == 0) return i;
    return width;
}

inline size_t CellBound(int t, int width) {
    if (t == kFieldText || t == kFieldCCode) return static_cast<size_t>(width) + 6;
    return 11;
}

inline size_t ThumbnailBound(const TableFieldBaseInfo& field) {
    int series = ThumbnailSeriesCount(field);
    int pw = ThumbnailPointWidth(field);
    int room = field.width - 3 - (series ? 1 + 2 * series : 0);
    size_t capacity = pw > 0 && room > 0 ? static_cast<size_t>(room / pw) : 0;
    return 4 + BitmapBytes(series) + 2 * series + BitmapBytes(static_cast<int>(capacity)) +
           capacity * CellBound(ThumbnailPointType(field), pw);
}

// OldTextLength as the decoder needs it for a kept suffix: eight bytes at a time, where a byte is marked
// when it and the next one are zero. The last window may overlap the one before it, which held no mark.
// Reads only the text's own bytes.
[[gnu::always_inline]] inline int OldTextEnd(const uint8_t* text, int width) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    if (width < 8) {
        for (int i = 0; i + 1 < width; ++i)
            if (text[i] == 0 && text[i + 1] == 0) return i;
        return width;
    }
    for (int i = 0;; i += 7) {
        if (i > width - 8) i = width - 8;
        const uint64_t w = zsql::codec_fast::Little(text + i, 8);
        const uint64_t zero = ~(((w & kLow7) + kLow7) | w | kLow7);
        const uint64_t pair = zero & (zero >> 8);
        if (pair) return i + __builtin_ctzll(pair) / 8;
        if (i == width - 8) return width;
    }
}

// A text cell: kept, one byte, spliced into the old text, or whole. `old` is never null.
[[gnu::always_inline]] inline int DecodeTextCell(uint8_t* target, const uint8_t* old, const uint8_t* in,
                                                 const uint8_t* end, const uint8_t* bitmap, bool has_shortcut,
                                                 bool changed, int* shortcut, int width) {
    if (width <= 0) return 0;
    if (!changed) {
        CopyValue(target, old, width);
        return 0;
    }
    if (width == 1) {
        if (in >= end) return kCodecFailed;
        target[0] = in[0];
        return 1;
    }
    if (has_shortcut && BitmapGet(bitmap, (*shortcut)++)) {
        if (in >= end) return kCodecFailed;
        int prefix = in[0] >> 5, suffix = (in[0] >> 3) & 3, middle = in[0] & 7;
        int k = 1;
        if (middle == 7) {
            int32_t length = 0;
            if (!(k += zsql::DecodeIntVar(in + 1, end, &length)) || k == 1 || length < 0) return kCodecFailed;
            middle = length;
        }
        // The old text's end counts only for a kept suffix.
        const int m = suffix ? OldTextEnd(old, width) : 0;
        if (suffix > m || middle > width || prefix + middle + suffix > width || end - in - k < middle)
            return kCodecFailed;
        // The kept suffix (at most three bytes) is read before the target is written: it may be `old`.
        uint8_t kept[3] = {};
        if (suffix) {
            kept[0] = old[m - suffix];
            kept[1] = old[m - suffix + (suffix > 1)];
            kept[2] = old[m - 1];
        }
        MoveUnder8(target, old, static_cast<size_t>(prefix));  // a prefix has at most seven bytes
        MoveBytes(target + prefix, in + k, static_cast<size_t>(middle));
        uint8_t* tail = target + prefix + middle;
        if (suffix) {
            tail[0] = kept[0];
            tail[suffix > 1] = kept[1];
            tail[suffix - 1] = kept[2];
        }
        const int used = prefix + middle + suffix;
        ZeroFill(target + used, static_cast<size_t>(width - used));
        return k + middle;
    }
    int n = zsql::DecodeFixedText(in, end, reinterpret_cast<char*>(target), static_cast<size_t>(width));
    return n ? n : kCodecFailed;
}

// A text cell (types 82 and 83): nothing when unchanged, else one byte, a splice into the old text
// (while shortcut bits remain) or the whole trimmed text.
inline int CompressTextCell(const uint8_t* value, const uint8_t* old, uint8_t* out, uint8_t* bitmap, int bit,
                            bool has_shortcut, int* shortcut, int t, int width) {
    if (width <= 0) return 0;
    if (width == 1) {
        if (value[0] == old[0]) return 0;
        BitmapSet(bitmap, bit);
        out[0] = value[0];
        return 1;
    }
    bool changed = t == kFieldText
                       ? strncmp(reinterpret_cast<const char*>(value), reinterpret_cast<const char*>(old),
                                 static_cast<size_t>(width)) != 0
                       : memcmp(value, old, static_cast<size_t>(width)) != 0;
    if (!changed) return 0;
    BitmapSet(bitmap, bit);
    if (has_shortcut) {
        int sb = (*shortcut)++;
        int n = NewTextLength(value, width, t);
        int m = OldTextLength(old, width);
        int prefix = 0;
        while (prefix < 7 && prefix < n - 1 && value[prefix] == old[prefix]) ++prefix;
        int suffix = 0;
        while (suffix < 3 && suffix < n - prefix && suffix < m &&
               value[n - 1 - suffix] == old[m - 1 - suffix])
            ++suffix;
        if (prefix || suffix) {
            BitmapSet(bitmap, sb);
            int middle = n - prefix - suffix;
            out[0] = static_cast<uint8_t>(prefix << 5 | suffix << 3 | (middle <= 6 ? middle : 7));
            int k = 1;
            if (middle > 6) k += zsql::EncodeIntVar(out + 1, middle);
            memcpy(out + k, value + prefix, static_cast<size_t>(middle));
            return k + middle;
        }
    }
    return t == kFieldText ? zsql::EncodeTrimmedText(out, reinterpret_cast<const char*>(value), width)
                           : zsql::EncodeTrimmedTextZ(out, reinterpret_cast<const char*>(value), width);
}

// A variable-length value by reference (the pointer and length), for values kept in this process.
inline int EncodeVFieldPointer(const VFieldDef* value, uint8_t* out) {
    int k = zsql::EncodeInt64Var(out, static_cast<int64_t>(reinterpret_cast<intptr_t>(value->data)));
    return k + zsql::EncodeUIntVar(out + k, value->len);
}
inline int DecodeVFieldPointer(VFieldDef* value, const uint8_t* in, const uint8_t* end) {
    int64_t pointer = 0;
    uint32_t len = 0;
    int k = zsql::DecodeInt64Var(in, end, &pointer);
    if (!k) return kCodecFailed;
    int m = zsql::DecodeUIntVar(in + k, end, &len);
    if (!m) return kCodecFailed;
    *value = VFieldDef{};
    value->data = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(pointer));
    value->len = len;
    value->storage = kVFieldNotOwned | kVFieldChain;
    return k + m;
}

// Shared by the record codec and the planned decoder.

// The previous cell of field i: its bytes (zeros when there is none or it is marked empty) and its
// precision code (0 then). The same rule on both sides keeps encoder and decoder in step.
struct OldCell {
    const TableFieldBaseInfo* field;  // null: no previous value
    const uint8_t* value;
    int precision;
};
inline OldCell FindOldCell(const TableFieldBaseInfo& field, int i, const uint8_t* old,
                           const RecordDesInfo* old_des, const int16_t* map) {
    OldCell cell{nullptr, ZeroBytes(static_cast<size_t>(field.width > 0 ? field.width : 0)), 0};
    if (!old) return cell;
    const TableFieldBaseInfo* of = &field;
    if (map) {
        if (map[i] < 0 || map[i] >= old_des->field_num) return cell;
        of = &old_des->fields[map[i]];
        // A mapped field must not read past the old record.
        if (of->offset + static_cast<int64_t>(field.width) > old_des->record_size) return cell;
        if (IsVarFieldType(field.type) != IsVarFieldType(of->type)) return cell;
    }
    uint8_t flag = of->has_flag ? old[of->flag_offset] : 0;
    if (of->has_flag && FlagIsEmpty(flag)) return cell;
    cell.field = of;
    cell.value = old + of->offset;
    cell.precision = flag >= 16 ? flag >> 4 : FieldDefaultPrecision(*of);
    return cell;
}
inline int NewPrecision(const TableFieldBaseInfo& field, uint8_t flag) {
    return ClampPrecision(flag >= 16 ? flag >> 4 : FieldDefaultPrecision(field));
}
inline bool VFieldEmpty(const VFieldDef& v) {
    return v.data == nullptr || v.len == 0;
}
inline void ReleaseVFieldAt(uint8_t* at) {
    VFieldDef v = LoadVField(at);
    VFieldRelease(&v);
    StoreVField(at, v);
}

// The flag area of a record without a map: sent, copied from the previous record, or zeros.
[[gnu::always_inline]] inline int DecodeFlagArea(uint8_t* target, const uint8_t* previous,
                                                 const RecordDesInfo* description, const uint8_t* bitmap,
                                                 const uint8_t* p, const uint8_t* end) {
    uint8_t* area = target + description->flag_offset;
    const uint8_t* old_area = previous ? previous + description->flag_offset : nullptr;
    if (BitmapGet(bitmap, description->field_num))
        return DeCompressFlag(area, old_area, description->flag_size, p, end);
    if (old_area)
        CopyValue(area, old_area, description->flag_size);
    else
        memset(area, 0, static_cast<size_t>(description->flag_size));
    return 0;
}

// One field of a record whose flags are already in the target: bytes read, or a negative on failure.
inline int DecodeFieldByInc(uint8_t* target, const TableFieldBaseInfo& f, int i, const uint8_t* previous,
                            const RecordDesInfo* old_description, const int16_t* map, const uint8_t* bitmap,
                            int bit_count, int* shortcut, const uint8_t* p, const uint8_t* end,
                            uint32_t options) {
    const int t = FieldTypeCode(f.type);
    const OldCell oc = FindOldCell(f, i, previous, old_description, map);
    const uint8_t flag = f.has_flag ? target[f.flag_offset] : 0;
    uint8_t* value = target + f.offset;
    const bool is_var = IsVarFieldType(t);
    if (f.has_flag && FlagIsEmpty(flag)) {
        if (is_var)
            StoreVField(value, VFieldDef{});
        else
            memset(value, 0, static_cast<size_t>(f.width));
        return 0;
    }
    const int precision = NewPrecision(f, flag);
    const bool delta = !(oc.precision != 0 && oc.precision != precision);
    int n = 0;
    if (is_var) {
        VFieldDef tv{};
        if (IsCarriedVarFieldType(t) && BitmapGet(bitmap, i)) {
            n = (options & kCodecPointerMode) ? DecodeVFieldPointer(&tv, p, end)
                                              : DecodeVField2Net(&tv, p, end);
        } else if (map && oc.field) {
            if (!VFieldCopyOwned(LoadVField(oc.value), &tv)) n = kCodecFailed;
        }
        StoreVField(value, tv);
    } else if (t == kFieldThumbnail) {
        if (BitmapGet(bitmap, i))
            n = DeCompressTnail(value, oc.value, f, p, end);
        else
            CopyValue(value, oc.value, f.width);
    } else if (t == kFieldDictIndex) {
        if (BitmapGet(bitmap, i)) {
            int64_t d = 0;
            n = zsql::DecodeInt64Var(p, end, &d);
            if (!n) n = kCodecFailed;
            StoreValue(value, WrapAdd(LoadValue(oc.value, t, f.width), d), t, f.width);
        } else {
            CopyValue(value, oc.value, f.width);
        }
    } else {
        n = DeCompressCellByInc(value, oc.value, p, end, bitmap, i, bit_count, shortcut, t, f.width, options,
                                precision, delta);
    }
    return n;
}

// Gives back the values a failed decode allocated in its first `decoded` fields.
inline int FailRecord(uint8_t* target, const RecordDesInfo* description, int decoded, uint32_t options) {
    if (!(options & kCodecPointerMode))
        for (int j = 0; j < decoded; ++j)
            if (IsVarFieldType(description->fields[j].type))
                ReleaseVFieldAt(target + description->fields[j].offset);
    return kCodecFailed;
}

// In place the old flags and cells must survive while the new ones are written.
inline const uint8_t* SafePrevious(const uint8_t* previous, const uint8_t* target,
                                   const RecordDesInfo* description) {
    if (!previous || previous != target) return previous;
    thread_local std::vector<uint8_t> scratch;
    scratch.assign(previous, previous + description->record_size);
    return scratch.data();
}

// Unaligned loads and stores, shared by the planned decoder and encoder.
[[gnu::always_inline]] inline int64_t Load64(const uint8_t* p) {
    int64_t v;
    memcpy(&v, p, 8);
    return v;
}
[[gnu::always_inline]] inline int32_t Load32(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}
[[gnu::always_inline]] inline void Store64(uint8_t* p, int64_t v) {
    memcpy(p, &v, 8);
}
[[gnu::always_inline]] inline void Store32(uint8_t* p, int64_t v) {
    const uint32_t low = static_cast<uint32_t>(v);
    memcpy(p, &low, 4);
}

}  // namespace

}  // namespace tables
