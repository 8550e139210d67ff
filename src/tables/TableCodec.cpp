// Wire codecs of table records (see TableCodec.h): each record travels as its difference from the one
// before it; every decoder takes an end pointer and answers -1 for corrupt input.
// Sections: helpers; cell codec; flags; thumbnails; variable-length values; record codec; record
// decoder and record encoder with the field types resolved once; batches; column codec; value series;
// plain record form; descriptions.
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
const uint8_t* ZeroBytes(size_t n) {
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
int NaturalWidth(int t) {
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
bool IsUnsignedType(int t) {
    return t == 34 || t == 36 || t == 38 || t == 40 || t == 43 || t == 45 || t == 81;
}

// A value widened to 64 bits by its type; never reads past min(width, natural width).
int64_t LoadValue(const uint8_t* p, int t, int width) {
    int natural = NaturalWidth(t);
    int n = width < natural ? width : natural;
    uint64_t bits = LoadFieldBits(p, n);
    if (natural == 8 || IsUnsignedType(t)) return static_cast<int64_t>(bits);
    int shift = 64 - 8 * natural;
    return static_cast<int64_t>(bits << shift) >> shift;
}
void StoreValue(uint8_t* p, int64_t v, int t, int width) {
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

int64_t TimeUnit(int t) {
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
int NewTextLength(const uint8_t* text, int width, int t) {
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
int OldTextLength(const uint8_t* text, int width) {
    for (int i = 0; i + 1 < width; ++i)
        if (text[i] == 0 && text[i + 1] == 0) return i;
    return width;
}

size_t CellBound(int t, int width) {
    if (t == kFieldText || t == kFieldCCode) return static_cast<size_t>(width) + 6;
    return 11;
}

size_t ThumbnailBound(const TableFieldBaseInfo& field) {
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

}  // namespace

int64_t RoundToPrecision(int64_t v, int p) {
    if (p < 1 || p > 10) p = 1;
    int64_t d = kDivisor[p];
    int64_t q = v / d, r = v % d;
    return v >= 0 ? q + (r + kHalfStep[p]) / d : q + (r - kHalfStep[p]) / d;
}

// ---------------------------------------------------------------------------------------------------
// Cell codec

int CompressCellByInc(const uint8_t* value, const uint8_t* old, uint8_t* out, uint8_t* bitmap, int bit,
                      int bit_count, int* shortcut, int type, int width, uint32_t options, int precision,
                      bool delta) {
    const int t = FieldTypeCode(type);
    const int p = ClampPrecision(precision);
    const bool has_shortcut = *shortcut < bit_count;
    if (!old) old = ZeroBytes(static_cast<size_t>(width > 0 ? width : 0));

    if (t == kFieldDate) {
        int32_t d = static_cast<int32_t>(static_cast<uint32_t>(LoadValue(value, t, width)) -
                                         static_cast<uint32_t>(LoadValue(old, t, width)));
        if (has_shortcut) {
            int sb = (*shortcut)++;
            if (d == 0) return 0;
            if (d == 1) {
                BitmapSet(bitmap, sb);
                return 0;
            }
            BitmapSet(bitmap, bit);
            if (d == 3) return 0;
            BitmapSet(bitmap, sb);
            return zsql::EncodeIntVar(out, d);
        }
        if (d == 0) return 0;
        BitmapSet(bitmap, bit);
        return zsql::EncodeIntVar(out, d);
    }
    if (IsTimeType(t)) {
        uint64_t nv = static_cast<uint64_t>(LoadValue(value, t, width));
        uint64_t ov = static_cast<uint64_t>(LoadValue(old, t, width));
        int64_t u = TimeUnit(t);
        int64_t k = static_cast<int64_t>((nv & kMask48) / u) - static_cast<int64_t>((ov & kMask48) / u);
        uint16_t tag = static_cast<uint16_t>(nv >> 48);
        bool tag_differs = tag != static_cast<uint16_t>(ov >> 48);
        if (has_shortcut) {
            int sb = (*shortcut)++;
            if (!tag_differs) {
                if (k == 0) return 0;
                if (k == 1) {
                    BitmapSet(bitmap, sb);
                    return 0;
                }
                if (k == 3) {
                    BitmapSet(bitmap, bit);
                    return 0;
                }
            }
            BitmapSet(bitmap, bit);
            BitmapSet(bitmap, sb);
            return zsql::EncodeTimeDelta(out, k, tag_differs, tag);
        }
        if (k == 0 && !tag_differs) return 0;
        BitmapSet(bitmap, bit);
        return zsql::EncodeTimeDelta(out, k, tag_differs, tag);
    }
    if (t == kFieldText || t == kFieldCCode)
        return CompressTextCell(value, old, out, bitmap, bit, has_shortcut, shortcut, t, width);
    if (IsRoundedInteger(t)) {
        const bool wide = IsWideInteger(t);
        int64_t nv = LoadValue(value, t, width), ov = LoadValue(old, t, width);
        int64_t v, absolute;
        bool changed;
        if (options & kCodecRoundIntegers) {
            absolute = RoundToPrecision(nv, p);
            v = delta ? WrapSub(absolute, RoundToPrecision(ov, p)) : absolute;
        } else {
            absolute = nv;
            v = WrapSub(nv, ov);
        }
        if (!wide) {
            v = static_cast<int32_t>(v);
            absolute = static_cast<int32_t>(absolute);
        }
        changed = (options & kCodecRoundIntegers) ? v != 0 : nv != ov;
        if (!changed) return 0;
        BitmapSet(bitmap, bit);
        if (has_shortcut) {
            int sb = (*shortcut)++;
            bool smaller;
            if (t >= 42)
                smaller = wide ? zsql::StripDecimalZeros64(absolute) < zsql::StripDecimalZeros64(v)
                               : zsql::StripDecimalZeros32(static_cast<int32_t>(absolute)) <
                                     zsql::StripDecimalZeros32(static_cast<int32_t>(v));
            else
                smaller = Magnitude(absolute) < Magnitude(v);
            if (smaller) {
                BitmapSet(bitmap, sb);
                v = absolute;
            }
        }
        switch (t) {
            case 37:
            case 38:
                return zsql::EncodeIntVar(out, static_cast<int32_t>(v));
            case 39:
            case 40:
                return zsql::EncodeInt64Var(out, v);
            case 42:
            case 43:
                return zsql::EncodeScaledInt(out, static_cast<int32_t>(v));
            default:
                return zsql::EncodeScaledInt64(out, v);
        }
    }
    if (t == kFieldPrice && !(options & kCodecExactPrices)) {
        int q = 10 - p;
        int64_t nr = RoundToPrecision(LoadValue(value, t, width), q);
        int64_t w = delta ? WrapSub(nr, RoundToPrecision(LoadValue(old, t, width), q)) : nr;
        w = WrapMul(w, kDivisor[q]);
        if (w == 0) return 0;
        int n = zsql::EncodeFixedPointByType(out, w, static_cast<uint8_t>(p - 1));
        if (n) BitmapSet(bitmap, bit);  // a difference beyond 62 bits has no form: not sent
        return n;
    }
    switch (t) {
        case 33:
        case 34:
        case 81:
            if (width < 1 || value[0] == old[0]) return 0;
            BitmapSet(bitmap, bit);
            out[0] = value[0];
            return 1;
        case 35:
        case 36: {
            int16_t d = static_cast<int16_t>(LoadValue(value, t, width) - LoadValue(old, t, width));
            if (d == 0) return 0;
            BitmapSet(bitmap, bit);
            return zsql::EncodeIntVar(out, d);
        }
        case 17:
        case 65: {
            int32_t d = static_cast<int32_t>(static_cast<uint32_t>(LoadValue(value, t, width)) -
                                             static_cast<uint32_t>(LoadValue(old, t, width)));
            if (d == 0) return 0;
            BitmapSet(bitmap, bit);
            return t == 17 ? zsql::PutScaledInt(out, d) : zsql::EncodeIntVar(out, d);
        }
        case 8:
        case 9:
        case 18:
        case 66:
        case 146: {
            int64_t d = WrapSub(LoadValue(value, t, width), LoadValue(old, t, width));
            if (d == 0) return 0;
            BitmapSet(bitmap, bit);
            return t == 18 ? zsql::EncodeDecimal64(out, d) : zsql::EncodeInt64Var(out, d);
        }
        default:
            return 0;
    }
}

int DeCompressCellByInc(uint8_t* target, const uint8_t* old, const uint8_t* in, const uint8_t* end,
                        const uint8_t* bitmap, int bit, int bit_count, int* shortcut, int type, int width,
                        uint32_t options, int precision, bool delta) {
    const int t = FieldTypeCode(type);
    const int p = ClampPrecision(precision);
    const bool has_shortcut = *shortcut < bit_count;
    const bool changed = BitmapGet(bitmap, bit);
    if (!old) old = ZeroBytes(static_cast<size_t>(width > 0 ? width : 0));

    if (t == kFieldDate) {
        int32_t ov = static_cast<int32_t>(LoadValue(old, t, width));
        int32_t d = 0;
        int n = 0;
        bool sb = has_shortcut && BitmapGet(bitmap, (*shortcut)++);
        if (changed && (sb || !has_shortcut)) {
            if (!(n = zsql::DecodeIntVar(in, end, &d))) return kCodecFailed;
        } else if (changed) {
            d = 3;
        } else if (sb) {
            d = 1;
        }
        StoreValue(target, static_cast<uint32_t>(ov) + static_cast<uint32_t>(d), t, width);
        return n;
    }
    if (IsTimeType(t)) {
        uint64_t ov = static_cast<uint64_t>(LoadValue(old, t, width));
        int64_t k = 0;
        int has_tag = 0;
        uint16_t tag = 0;
        int n = 0;
        bool sb = has_shortcut && BitmapGet(bitmap, (*shortcut)++);
        if (changed && (sb || !has_shortcut)) {
            if (!(n = zsql::DecodeTimeDelta(in, end, &k, &has_tag, &tag))) return kCodecFailed;
        } else if (changed) {
            k = 3;
        } else if (sb) {
            k = 1;
        }
        uint64_t ms = (ov + static_cast<uint64_t>(k) * static_cast<uint64_t>(TimeUnit(t))) & kMask48;
        uint64_t high = has_tag ? static_cast<uint64_t>(tag) << 48 : ov & ~kMask48;
        StoreValue(target, static_cast<int64_t>(high | ms), t, width);
        return n;
    }
    if (t == kFieldText || t == kFieldCCode)
        return DecodeTextCell(target, old, in, end, bitmap, has_shortcut, changed, shortcut, width);
    if (IsRoundedInteger(t)) {
        const bool wide = IsWideInteger(t);
        const bool rounded = options & kCodecRoundIntegers;
        int64_t ov = LoadValue(old, t, width);
        if (!changed) {
            StoreValue(target, rounded && !delta ? 0 : ov, t, width);
            return 0;
        }
        bool sb = has_shortcut && BitmapGet(bitmap, (*shortcut)++);
        int64_t v = 0;
        int n;
        switch (t) {
            case 37:
            case 38: {
                int32_t x = 0;
                n = zsql::DecodeIntVar(in, end, &x);
                v = x;
                break;
            }
            case 39:
            case 40:
                n = zsql::DecodeInt64Var(in, end, &v);
                break;
            case 42:
            case 43: {
                int32_t x = 0;
                n = zsql::DecodeScaledInt(in, end, &x);
                v = x;
                break;
            }
            default:
                n = zsql::DecodeScaledInt64(in, end, &v);
                break;
        }
        if (!n) return kCodecFailed;
        int64_t result;
        if (rounded) {
            int64_t scaled = WrapMul(v, kDivisor[p]);
            result = sb || !delta ? scaled : WrapAdd(ov, scaled);
        } else {
            result = sb ? v : WrapAdd(ov, v);
        }
        if (!wide) result = static_cast<int64_t>(static_cast<uint32_t>(result));
        StoreValue(target, result, t, width);
        return n;
    }
    if (t == kFieldPrice && !(options & kCodecExactPrices)) {
        int64_t ov = LoadValue(old, t, width);
        if (!changed) {
            StoreValue(target, delta ? ov : 0, t, width);
            return 0;
        }
        int64_t w = 0;
        int n = zsql::DecodeFixedPointByType(in, end, &w, static_cast<uint8_t>(p - 1));
        if (!n) return kCodecFailed;
        StoreValue(target, delta ? WrapAdd(ov, w) : w, t, width);
        return n;
    }
    if (IsVarFieldType(t)) return 0;  // the record codec owns these; never copy a value's pointer
    if (!changed) {
        CopyValue(target, old, width);
        return 0;
    }
    int64_t ov = LoadValue(old, t, width);
    switch (t) {
        case 33:
        case 34:
        case 81:
            if (in >= end) return kCodecFailed;
            if (width >= 1) target[0] = in[0];
            return 1;
        case 35:
        case 36:
        case 17:
        case 65: {
            int32_t d = 0;
            int n = t == 17 ? zsql::GetScaledInt(in, end, &d) : zsql::DecodeIntVar(in, end, &d);
            if (!n) return kCodecFailed;
            StoreValue(target, WrapAdd(ov, d), t, width);
            return n;
        }
        case 8:
        case 9:
        case 18:
        case 66:
        case 146: {
            int64_t d = 0;
            int n = t == 18 ? zsql::DecodeDecimal64(in, end, &d) : zsql::DecodeInt64Var(in, end, &d);
            if (!n) return kCodecFailed;
            StoreValue(target, WrapAdd(ov, d), t, width);
            return n;
        }
        default:
            // Types no codec carries: the encoder never marks them, the value stays.
            CopyValue(target, old, width);
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------------
// Flags

uint8_t RemoveFlagEx(uint8_t flag) {
    if ((flag & 0x03) != 0x03) flag &= static_cast<uint8_t>(~0x03);
    if ((flag & 0x0C) != 0x0C) flag &= static_cast<uint8_t>(~0x0C);
    return flag;
}

bool FlagDiff(uint8_t value, uint8_t old, bool remove, uint8_t* out) {
    if (remove) {
        value = RemoveFlagEx(value);
        old = RemoveFlagEx(old);
    }
    *out = value;
    return value != old;
}

int CompressFlag(const uint8_t* flags, const uint8_t* old, int count, uint8_t* out, bool remove) {
    int bm = BitmapBytes(count);
    memset(out, 0, static_cast<size_t>(bm));
    int p = bm;
    for (int i = 0; i < count; ++i) {
        uint8_t b;
        if (FlagDiff(flags[i], old ? old[i] : 0, remove, &b)) {
            BitmapSet(out, i);
            out[p++] = b;
        }
    }
    return p == bm ? 0 : p;
}

int DeCompressFlag(uint8_t* target, const uint8_t* old, int count, const uint8_t* in, const uint8_t* end) {
    int bm = BitmapBytes(count);
    if (count < 0 || end - in < bm) return kCodecFailed;
    if (!old)
        memset(target, 0, static_cast<size_t>(count));
    else
        CopyValue(target, old, count);
    const uint8_t* p = in + bm;
    for (int i = 0; i < count; ++i) {
        if (!BitmapGet(in, i)) continue;
        if (p >= end) return kCodecFailed;
        target[i] = *p++;
    }
    return static_cast<int>(p - in);
}

// ---------------------------------------------------------------------------------------------------
// Thumbnails

namespace {
struct ThumbnailShape {
    int point_type;
    int point_width;
    int series;
    bool has_head;
    int offset;
    int capacity;
};
ThumbnailShape ShapeOf(const TableFieldBaseInfo& field, uint8_t kind) {
    ThumbnailShape s;
    s.point_type = ThumbnailPointType(field);
    s.point_width = ThumbnailPointWidth(field);
    s.series = ThumbnailSeriesCount(field);
    s.has_head = kind == kThumbnailMultiKind && s.series != 0;
    s.offset = ThumbnailPointsOffset(field, kind);
    s.capacity = s.point_width > 0 && field.width > s.offset ? (field.width - s.offset) / s.point_width : 0;
    return s;
}
inline int16_t LoadCount(const uint8_t* block) {
    return static_cast<int16_t>(block[1] | block[2] << 8);
}
inline int ClampCount(int count, int capacity) {
    return count < 0 ? 0 : (count > capacity ? capacity : count);
}
}  // namespace

int CompressTnailHead(const uint8_t* head, const uint8_t* old_head, int series, uint8_t* out) {
    int bm = BitmapBytes(series);
    memset(out, 0, static_cast<size_t>(bm));
    int p = bm;
    for (int i = 0; i < series; ++i) {
        const uint8_t* pair = head + 1 + 2 * i;
        static const uint8_t kZeroPair[2] = {0, 0};
        const uint8_t* old_pair = old_head ? old_head + 1 + 2 * i : kZeroPair;
        if (pair[0] == old_pair[0] && pair[1] == old_pair[1]) continue;
        BitmapSet(out, i);
        out[p++] = pair[0];
        out[p++] = pair[1];
    }
    return p;
}

int DeCompressTnailHead(uint8_t* head, const uint8_t* old_head, int series, const uint8_t* in,
                        const uint8_t* end) {
    int bm = BitmapBytes(series);
    if (end - in < bm) return kCodecFailed;
    const uint8_t* p = in + bm;
    head[0] = static_cast<uint8_t>(series);
    for (int i = 0; i < series; ++i) {
        uint8_t* pair = head + 1 + 2 * i;
        if (BitmapGet(in, i)) {
            if (end - p < 2) return kCodecFailed;
            pair[0] = *p++;
            pair[1] = *p++;
        } else {
            pair[0] = old_head ? old_head[1 + 2 * i] : 0;
            pair[1] = old_head ? old_head[2 + 2 * i] : 0;
        }
    }
    return static_cast<int>(p - in);
}

int CompressTnail(const uint8_t* block, const uint8_t* old, const TableFieldBaseInfo& field, uint8_t* out,
                  uint8_t* bitmap, int bit) {
    const int width = field.width;
    if (width < 3) return 0;
    if (!old) old = ZeroBytes(static_cast<size_t>(width));
    if (memcmp(block, old, static_cast<size_t>(width)) == 0) return 0;
    const uint8_t kind = block[0];
    const ThumbnailShape s = ShapeOf(field, kind);
    const int count = LoadCount(block);
    const int old_count = LoadCount(old);
    if (count < 0 || count > s.capacity || s.offset > width) return 0;
    if (s.has_head) {
        if (block[3] != s.series) return 0;
        uint8_t old_series = old[0] == kThumbnailMultiKind ? old[3] : 0;
        if (old_series != 0 && old_series != s.series) return 0;
    }
    BitmapSet(bitmap, bit);
    out[0] = kind;
    int p = 1 + zsql::EncodeInt16Var(out + 1, static_cast<int16_t>(count - old_count));
    if (s.has_head) p += CompressTnailHead(block + 3, old + 3, s.series, out + p);
    if (count == 0) return p;
    uint8_t* points_bitmap = out + p;
    int bm = BitmapBytes(count);
    memset(points_bitmap, 0, static_cast<size_t>(bm));
    p += bm;
    int shortcut = count;
    const int old_points = ClampCount(old_count, s.capacity);
    const uint8_t* zero = ZeroBytes(static_cast<size_t>(s.point_width));
    for (int j = 0; j < count; ++j) {
        const uint8_t* value = block + s.offset + j * s.point_width;
        const uint8_t* before = j < old_points ? old + s.offset + j * s.point_width : zero;
        p += CompressCellByInc(value, before, out + p, points_bitmap, j, bm * 8, &shortcut, s.point_type,
                               s.point_width, kCodecExactPrices, 1, true);
    }
    return p;
}

int DeCompressTnail(uint8_t* target, const uint8_t* old, const TableFieldBaseInfo& field, const uint8_t* in,
                    const uint8_t* end) {
    const int width = field.width;
    if (width < 3) return kCodecFailed;
    std::vector<uint8_t> saved;
    if (old == target) {
        saved.assign(old, old + width);
        old = saved.data();
    }
    if (!old) old = ZeroBytes(static_cast<size_t>(width));
    if (in >= end) return kCodecFailed;
    const uint8_t kind = in[0];
    int16_t diff = 0;
    int n = zsql::DecodeInt16Var(in + 1, end, &diff);
    if (!n) return kCodecFailed;
    const uint8_t* p = in + 1 + n;
    const ThumbnailShape s = ShapeOf(field, kind);
    const int old_count = LoadCount(old);
    const int count = old_count + diff;
    if (count < 0 || count > s.capacity || count > 0x7FFF || s.offset > width) return kCodecFailed;
    memset(target, 0, static_cast<size_t>(width));
    target[0] = kind;
    target[1] = static_cast<uint8_t>(count);
    target[2] = static_cast<uint8_t>(count >> 8);
    if (s.has_head) {
        int h = DeCompressTnailHead(target + 3, old + 3, s.series, p, end);
        if (h < 0) return kCodecFailed;
        p += h;
    }
    if (count == 0) return static_cast<int>(p - in);
    int bm = BitmapBytes(count);
    if (end - p < bm) return kCodecFailed;
    const uint8_t* points_bitmap = p;
    p += bm;
    int shortcut = count;
    const int old_points = ClampCount(old_count, s.capacity);
    const uint8_t* zero = ZeroBytes(static_cast<size_t>(s.point_width));
    for (int j = 0; j < count; ++j) {
        uint8_t* value = target + s.offset + j * s.point_width;
        const uint8_t* before = j < old_points ? old + s.offset + j * s.point_width : zero;
        int k = DeCompressCellByInc(value, before, p, end, points_bitmap, j, bm * 8, &shortcut, s.point_type,
                                    s.point_width, kCodecExactPrices, 1, true);
        if (k < 0) return kCodecFailed;
        p += k;
    }
    return static_cast<int>(p - in);
}

// ---------------------------------------------------------------------------------------------------
// Variable-length values

int EncodeVField2Net(const VFieldDef* value, const VFieldDef*, uint8_t* out) {
    uint32_t len = value->data ? value->len : 0;
    if (len == 0 || (value->storage & kVFieldNotOwned)) {
        out[0] = 0;
        return 1;
    }
    int k = zsql::EncodeUIntVar(out, len);
    out[k] = value->wire_flags;
    if (!VFieldGather(*value, out + k + 1)) {
        out[0] = 0;
        return 1;
    }
    return k + 1 + static_cast<int>(len);
}

int DecodeVField2Net(VFieldDef* value, const uint8_t* in, const uint8_t* end) {
    *value = VFieldDef{};
    uint32_t len = 0;
    int k = zsql::DecodeUIntVar(in, end, &len);
    if (!k) return kCodecFailed;
    if (len == 0) return k;
    if (static_cast<uint64_t>(end - in - k) < uint64_t{len} + 1 || len > 0x7FFFFFF0u) return kCodecFailed;
    uint8_t flags = in[k];
    const uint8_t* bytes = in + k + 1;
    if (flags & kVFieldWireLz4) {
        uint32_t size = 0;
        uint8_t* inflated = DecompressDataLz4(bytes, len, &size);
        if (!inflated) return kCodecFailed;
        if (size == 0) {
            free(inflated);
        } else {
            value->data = inflated;
            value->len = size;
        }
    } else {
        auto* copy = static_cast<uint8_t*>(malloc(static_cast<size_t>(len) + 1));
        if (!copy) return kCodecFailed;
        memcpy(copy, bytes, len);
        copy[len] = 0;
        value->data = copy;
        value->len = len;
    }
    return k + 1 + static_cast<int>(len);
}

int EncodeVFieldByBit(const VFieldDef* value, uint8_t* out, uint8_t* bitmap, int bit) {
    if (value->tag == 0) return 0;
    BitmapSet(bitmap, bit);
    return EncodeVField2Net(value, nullptr, out);
}

int DecodeVFieldByBit(VFieldDef* value, const uint8_t* in, const uint8_t* end, const uint8_t* bitmap,
                      int bit) {
    if (!BitmapGet(bitmap, bit)) {
        *value = VFieldDef{};
        return 0;
    }
    return DecodeVField2Net(value, in, end);
}

namespace {
int EncodeVFieldPointer(const VFieldDef* value, uint8_t* out) {
    int k = zsql::EncodeInt64Var(out, static_cast<int64_t>(reinterpret_cast<intptr_t>(value->data)));
    return k + zsql::EncodeUIntVar(out + k, value->len);
}
int DecodeVFieldPointer(VFieldDef* value, const uint8_t* in, const uint8_t* end) {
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
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Record codec

namespace {
// The previous cell of field i: its bytes (zeros when there is none or it is marked empty) and its
// precision code (0 then). The same rule on both sides keeps encoder and decoder in step.
struct OldCell {
    const TableFieldBaseInfo* field;  // null: no previous value
    const uint8_t* value;
    int precision;
};
OldCell FindOldCell(const TableFieldBaseInfo& field, int i, const uint8_t* old, const RecordDesInfo* old_des,
                    const int16_t* map) {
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
void ReleaseVFieldAt(uint8_t* at) {
    VFieldDef v = LoadVField(at);
    VFieldRelease(&v);
    StoreVField(at, v);
}
}  // namespace

int CompressRecordByInc(const uint8_t* record, const uint8_t* old, const RecordDesInfo* description,
                        const uint8_t* old_mapped, const RecordDesInfo* old_description, const int16_t* map,
                        uint8_t* out, uint32_t options, int64_t* dict_list, int* dict_count) {
    if (!description) description = old_description;
    if (!old_description) old_description = description;
    if (!description) return 0;
    const bool mapped = map != nullptr;
    const uint8_t* previous = mapped ? old_mapped : old;
    const int fields = description->field_num;
    const int bm = fields / 8 + 1;
    const int bit_count = bm * 8;
    memset(out, 0, static_cast<size_t>(bm));
    int p = bm;
    int shortcut = fields + 1;
    const int first_shortcut = shortcut;
    const bool clean = options & kCodecCleanFlags;

    if (description->flag_size > 0) {
        if (!mapped) {
            int n = CompressFlag(record + description->flag_offset,
                                 previous ? previous + description->flag_offset : nullptr,
                                 description->flag_size, out + p, clean);
            if (n) {
                BitmapSet(out, fields);
                p += n;
            }
        } else {
            uint8_t* presence = out + p;
            int pb = BitmapBytes(fields);
            memset(presence, 0, static_cast<size_t>(pb));
            int q = p + pb;
            for (int i = 0; i < fields; ++i) {
                const TableFieldBaseInfo& f = description->fields[i];
                if (!f.has_flag) continue;
                uint8_t value = record[f.flag_offset], b;
                const TableFieldBaseInfo* of = previous && map[i] >= 0 && map[i] < old_description->field_num
                                                   ? &old_description->fields[map[i]]
                                                   : nullptr;
                bool write;
                if (!of) {
                    b = clean ? RemoveFlagEx(value) : value;
                    write = b != 0;
                } else {
                    write = FlagDiff(value, of->has_flag ? previous[of->flag_offset] : 0, clean, &b);
                }
                if (!write) continue;
                BitmapSet(presence, i);
                out[q++] = b;
            }
            if (q > p + pb) {
                BitmapSet(out, fields);
                p = q;
            }
        }
    }

    for (int i = 0; i < fields; ++i) {
        const TableFieldBaseInfo& f = description->fields[i];
        const int t = FieldTypeCode(f.type);
        const OldCell oc = FindOldCell(f, i, previous, old_description, map);
        const uint8_t flag = f.has_flag ? record[f.flag_offset] : 0;
        if (f.has_flag && FlagIsEmpty(flag)) continue;
        const int precision = NewPrecision(f, flag);
        const bool delta = !(oc.precision != 0 && oc.precision != precision);
        const uint8_t* value = record + f.offset;

        if (IsVarFieldType(t)) {
            if (!IsCarriedVarFieldType(t)) continue;
            const VFieldDef nv = LoadVField(value);
            if (options & kCodecPointerMode) {
                BitmapSet(out, i);
                p += EncodeVFieldPointer(&nv, out + p);
                continue;
            }
            bool changed;
            if (mapped && oc.field) {
                const VFieldDef ov = LoadVField(oc.value);
                changed = ov.tag != nv.tag || ov.data != nv.data || ov.len != nv.len;
            } else if (mapped) {
                changed = nv.tag != 0 || nv.data != nullptr || nv.len != 0;
            } else {
                changed = !VFieldEmpty(nv);
            }
            if (changed) {
                BitmapSet(out, i);
                p += EncodeVField2Net(&nv, nullptr, out + p);
            }
            continue;
        }
        if (t == kFieldThumbnail) {
            p += CompressTnail(value, oc.value, f, out + p, out, i);
            continue;
        }
        if (t == kFieldDictIndex) {
            int64_t nv = LoadValue(value, t, f.width), ov = LoadValue(oc.value, t, f.width);
            if (nv == ov) continue;
            BitmapSet(out, i);
            p += zsql::EncodeInt64Var(out + p, WrapSub(nv, ov));
            if (dict_list && dict_count) dict_list[(*dict_count)++] = nv;
            continue;
        }
        p += CompressCellByInc(value, oc.value, out + p, out, i, bit_count, &shortcut, t, f.width, options,
                               precision, delta);
    }
    if (p == bm && shortcut == first_shortcut) return 0;
    return p;
}

namespace {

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
int DecodeFieldByInc(uint8_t* target, const TableFieldBaseInfo& f, int i, const uint8_t* previous,
                     const RecordDesInfo* old_description, const int16_t* map, const uint8_t* bitmap,
                     int bit_count, int* shortcut, const uint8_t* p, const uint8_t* end, uint32_t options) {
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
int FailRecord(uint8_t* target, const RecordDesInfo* description, int decoded, uint32_t options) {
    if (!(options & kCodecPointerMode))
        for (int j = 0; j < decoded; ++j)
            if (IsVarFieldType(description->fields[j].type))
                ReleaseVFieldAt(target + description->fields[j].offset);
    return kCodecFailed;
}

// In place the old flags and cells must survive while the new ones are written.
const uint8_t* SafePrevious(const uint8_t* previous, const uint8_t* target,
                            const RecordDesInfo* description) {
    if (!previous || previous != target) return previous;
    thread_local std::vector<uint8_t> scratch;
    scratch.assign(previous, previous + description->record_size);
    return scratch.data();
}

}  // namespace

int DeCompressRecordByInc(uint8_t* target, const uint8_t* old, const RecordDesInfo* description,
                          const uint8_t* old_mapped, const RecordDesInfo* old_description, const int16_t* map,
                          const uint8_t* in, const uint8_t* end, uint32_t options) {
    if (!description) return kCodecNoDescription;
    if (!old_description) old_description = description;
    const bool mapped = map != nullptr;
    const int fields = description->field_num;
    const int bm = fields / 8 + 1;
    const int bit_count = bm * 8;
    if (!in || end - in < bm) return kCodecFailed;
    const uint8_t* previous = SafePrevious(mapped ? old_mapped : old, target, description);
    const uint8_t* bitmap = in;
    const uint8_t* p = in + bm;
    int shortcut = fields + 1;

    if (description->flag_size > 0) {
        if (!mapped) {
            int n = DecodeFlagArea(target, previous, description, bitmap, p, end);
            if (n < 0) return kCodecFailed;
            p += n;
        } else {
            const bool sent = BitmapGet(bitmap, fields);
            const uint8_t* presence = p;
            if (sent) {
                int pb = BitmapBytes(fields);
                if (end - p < pb) return kCodecFailed;
                p += pb;
            }
            for (int i = 0; i < fields; ++i) {
                const TableFieldBaseInfo& f = description->fields[i];
                if (!f.has_flag) continue;
                if (sent && BitmapGet(presence, i)) {
                    if (p >= end) return kCodecFailed;
                    target[f.flag_offset] = *p++;
                    continue;
                }
                const TableFieldBaseInfo* of = previous && map[i] >= 0 && map[i] < old_description->field_num
                                                   ? &old_description->fields[map[i]]
                                                   : nullptr;
                target[f.flag_offset] = of && of->has_flag ? previous[of->flag_offset] : 0;
            }
        }
    }

    for (int i = 0; i < fields; ++i) {
        int n = DecodeFieldByInc(target, description->fields[i], i, previous, old_description, map, bitmap,
                                 bit_count, &shortcut, p, end, options);
        if (n < 0) return FailRecord(target, description, i, options);
        p += n;
    }
    return static_cast<int>(p - in);
}

// ---------------------------------------------------------------------------------------------------
// Record decoder with the field types resolved once

// What the fields of one record share while they decode.
struct RecordDecoder::Cursor {
    uint8_t* target;
    const uint8_t* before;    // the previous record, or zeros
    const uint8_t* previous;  // the previous record, or null (the general decoder's old record)
    const uint8_t* bitmap;
    const uint8_t* end;
    uintptr_t roomy_until;  // up to here 16 bytes of input remain: the cell readers need no check
    int shortcut;
    int bit_count;
    bool rounded;
    uint32_t options;
    const RecordDesInfo* description;
};

struct RecordDecoder::Field {
    // The field's kind and flag presence as Decode dispatches on them (FieldOp), or kOpChecked.
    uint8_t op;
    // The checked decoder of the field: the input after it, or null when the record is corrupt.
    using Step = const uint8_t* (*)(const Field* f, Cursor& c, const uint8_t* p);
    Step step;
    int32_t index;
    int32_t offset;
    int32_t width;
    uint32_t flag_offset;
    uint32_t bit_byte;  // the field's change bit: bit_mask in byte bit_byte of the bitmap
    uint8_t bit_mask;
    bool delta;         // without a flag: whether a cell adds to the old value
    int16_t precision;  // the default precision code, as the description has it
    int64_t scale;      // without a flag: the step of a rounded price or integer; time: ms per unit
    // With a flag: bit c of delta_by_old[o] tells whether a cell whose flag gives precision code c adds
    // to an old value whose flag gave code o.
    uint16_t delta_by_old[16];
};

namespace {

using Cursor = RecordDecoder::Cursor;

inline bool Roomy(const Cursor& c, const uint8_t* p) {
    return reinterpret_cast<uintptr_t>(p) <= c.roomy_until;
}

enum FieldKind : uint8_t {
    kKindOther,       // through DecodeFieldByInc
    kKindPrice,       // type 18 rounded to its precision, 8 bytes
    kKindExactPrice,  // type 18 as exact differences, 8 bytes
    kKindInt64,       // types 8, 9 and 66: differences, 8 bytes
    kKindScaled17,    // differences, 4 bytes
    kKindInt37,       // rounded integers of their natural width, signed
    kKindInt39,
    kKindInt42,
    kKindInt44,
    kKindDate,  // 4 bytes
    kKindTime,  // types 2 to 7, 8 bytes
    kKindText,  // types 82 and 83 of more than one byte
};

FieldKind KindOf(const TableFieldBaseInfo& f, uint32_t options) {
    const int t = FieldTypeCode(f.type);
    if ((t == kFieldText || t == kFieldCCode) && f.width > 1) return kKindText;
    if (f.width != NaturalWidth(t)) return kKindOther;
    switch (t) {
        case 18:
            return (options & kCodecExactPrices) ? kKindExactPrice : kKindPrice;
        case 8:
        case 9:
        case 66:
            return kKindInt64;
        case 37:
            return kKindInt37;
        case 39:
            return kKindInt39;
        case 42:
            return kKindInt42;
        case 44:
            return kKindInt44;
        case 17:
            return kKindScaled17;
        case kFieldDate:
            return kKindDate;
        default:
            return IsTimeType(t) ? kKindTime : kKindOther;
    }
}

// The step of a rounded price by precision code 1 to 9, as DecodeFixedPointByType scales field type p - 1.
constexpr int64_t kPriceStep[10] = {1, 1, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
// The steps by a flag's precision code 1 to 15 (ClampPrecision applied); code 0 takes the default.
constexpr int64_t kPriceStepByCode[16] = {1,  1, 10000000, 1000000, 100000, 10000, 1000, 100,
                                          10, 1, 1,        1,       1,      1,     1,    1};
constexpr int64_t kDivisorByCode[16] = {1,        1,         10, 100, 1000, 10000, 100000, 1000000,
                                        10000000, 100000000, 1,  1,   1,    1,     1,      1};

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

// DecodeTimeDelta and DecodeDecimal64 in place, for 16 bytes of room.
[[gnu::always_inline]] inline int TimeDeltaInPlace(const uint8_t* src, int64_t* value, int* has_tag,
                                                   uint16_t* tag) {
    const uint8_t head = src[0];
    const bool tagged = head & 0x08;
    const int code = head >> 5;
    const int bytes = code < 7 ? code : (tagged ? 7 : 8);
    const int n = tagged ? 3 : 1;
    *has_tag = tagged;
    *tag = tagged ? static_cast<uint16_t>(zsql::codec_fast::Little(src + 1, 2)) : 0;
    const uint64_t m = (head & 7u) | (zsql::codec_fast::Little(src + n, bytes) << 3);
    *value = static_cast<int64_t>(head & 0x10 ? 0ull - m : m);
    return n + bytes;
}
[[gnu::always_inline]] inline int Decimal64InPlace(const uint8_t* src, int64_t* value) {
    static constexpr uint64_t kPow10[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const uint8_t head = src[0];
    const bool long_form = head & 0x10;
    const uint64_t m = long_form ? zsql::codec_fast::Little(src + 1, (head & 7) + 1) : head & 7u;
    const uint64_t v = m * kPow10[head >> 5];
    *value = static_cast<int64_t>(head & 0x08 ? 0ull - v : v);
    return long_form ? (head & 7) + 2 : 1;
}

// A cell's value read in place where the input has room (kRoomy), else by the checked decoder.
template <bool kRoomy, typename T, typename InPlace, typename Checked>
[[gnu::always_inline]] inline int ReadCell(const Cursor& c, const uint8_t* p, T* value, InPlace in_place,
                                           Checked checked) {
    if constexpr (kRoomy)
        return in_place(p, value);
    else
        return zsql::codec_fast::Checked([&](T* v) { return checked(p, c.end, v); }, value);
}

constexpr bool IsIntegerKind(FieldKind k) {
    return k == kKindInt37 || k == kKindInt39 || k == kKindInt42 || k == kKindInt44;
}
constexpr bool IsWideKind(FieldKind k) {
    return k == kKindPrice || k == kKindExactPrice || k == kKindInt39 || k == kKindInt44 || k == kKindTime;
}

// One cell of a fixed kind: bytes read, or -1. `scale` and `delta` are the cell's (see Field).
template <FieldKind kKind, bool kRoomy>
[[gnu::always_inline]] inline int DecodeTypedCell(const RecordDecoder::Field* f, uint8_t* value,
                                                  const uint8_t* old_value, bool changed, int64_t scale,
                                                  bool delta, Cursor& c, const uint8_t* p) {
    int n = 0;
    if constexpr (kKind == kKindPrice) {
        int64_t w = 0;
        // The scale of field type 0 is 1: the cell's own step follows.
        if (changed && !(n = ReadCell<kRoomy>(c, p, &w, zsql::codec_fast::FixedPoint,
                                              [](const uint8_t* p, const uint8_t* end, int64_t* v) {
                                                  return zsql::DecodeFixedPointByType(p, end, v, 0);
                                              })))
            return kCodecFailed;
        // Unchanged: the old value when it counts, else zero; changed: the difference added to that.
        Store64(value, WrapAdd(delta ? Load64(old_value) : 0, WrapMul(w, scale)));
    } else if constexpr (kKind == kKindExactPrice) {
        int64_t d = 0;
        if (changed && !(n = ReadCell<kRoomy>(c, p, &d, Decimal64InPlace, zsql::DecodeDecimal64)))
            return kCodecFailed;
        Store64(value, WrapAdd(Load64(old_value), d));
    } else if constexpr (kKind == kKindInt64) {
        int64_t d = 0;
        if (changed && !(n = ReadCell<kRoomy>(c, p, &d, zsql::codec_fast::Int64Var, zsql::DecodeInt64Var)))
            return kCodecFailed;
        Store64(value, WrapAdd(Load64(old_value), d));
    } else if constexpr (kKind == kKindScaled17) {
        int32_t d = 0;
        if (changed && !(n = ReadCell<kRoomy>(c, p, &d, zsql::codec_fast::ScaledInt, zsql::DecodeScaledInt)))
            return kCodecFailed;
        Store32(value, WrapAdd(Load32(old_value), d));
    } else if constexpr (IsIntegerKind(kKind)) {
        constexpr bool kWide = IsWideKind(kKind);
        const int64_t ov = kWide ? Load64(old_value) : Load32(old_value);
        if (!changed) {
            const int64_t kept = c.rounded && !delta ? 0 : ov;
            kWide ? Store64(value, kept) : Store32(value, kept);
            return 0;
        }
        const bool sb = c.shortcut < c.bit_count && BitmapGet(c.bitmap, c.shortcut++);
        int64_t v = 0;
        int32_t x = 0;
        if constexpr (kKind == kKindInt37) {
            n = ReadCell<kRoomy>(c, p, &x, zsql::codec_fast::IntVar, zsql::DecodeIntVar);
            v = x;
        } else if constexpr (kKind == kKindInt39) {
            n = ReadCell<kRoomy>(c, p, &v, zsql::codec_fast::Int64Var, zsql::DecodeInt64Var);
        } else if constexpr (kKind == kKindInt42) {
            n = ReadCell<kRoomy>(c, p, &x, zsql::codec_fast::ScaledInt, zsql::DecodeScaledInt);
            v = x;
        } else {
            n = ReadCell<kRoomy>(c, p, &v, zsql::codec_fast::ScaledInt64, zsql::DecodeScaledInt64);
        }
        if (!n) return kCodecFailed;
        int64_t result;
        if (c.rounded) {
            const int64_t scaled = WrapMul(v, scale);
            result = sb || !delta ? scaled : WrapAdd(ov, scaled);
        } else {
            result = sb ? v : WrapAdd(ov, v);
        }
        kWide ? Store64(value, result) : Store32(value, result);
    } else if constexpr (kKind == kKindDate) {
        const bool has_shortcut = c.shortcut < c.bit_count;
        const bool sb = has_shortcut && BitmapGet(c.bitmap, c.shortcut++);
        int32_t d = 0;
        if (changed && (sb || !has_shortcut)) {
            if (!(n = ReadCell<kRoomy>(c, p, &d, zsql::codec_fast::IntVar, zsql::DecodeIntVar)))
                return kCodecFailed;
        } else if (changed) {
            d = 3;
        } else if (sb) {
            d = 1;
        }
        Store32(value, static_cast<uint32_t>(Load32(old_value)) + static_cast<uint32_t>(d));
    } else if constexpr (kKind == kKindTime) {
        const bool has_shortcut = c.shortcut < c.bit_count;
        const bool sb = has_shortcut && BitmapGet(c.bitmap, c.shortcut++);
        int64_t k = 0;
        int has_tag = 0;
        uint16_t tag = 0;
        if (changed && (sb || !has_shortcut)) {
            n = kRoomy ? TimeDeltaInPlace(p, &k, &has_tag, &tag)
                       : zsql::DecodeTimeDelta(p, c.end, &k, &has_tag, &tag);
            if (!n) return kCodecFailed;
        } else if (changed) {
            k = 3;
        } else if (sb) {
            k = 1;
        }
        const uint64_t o = static_cast<uint64_t>(Load64(old_value));
        const uint64_t ms = (o + static_cast<uint64_t>(k) * static_cast<uint64_t>(scale)) & kMask48;
        const uint64_t high = has_tag ? static_cast<uint64_t>(tag) << 48 : o & ~kMask48;
        Store64(value, static_cast<int64_t>(high | ms));
    } else {
        static_assert(kKind == kKindText);
        int shortcut = c.shortcut;
        n = DecodeTextCell(value, old_value, p, c.end, c.bitmap, shortcut < c.bit_count, changed, &shortcut,
                           f->width);
        c.shortcut = shortcut;
    }
    return n;
}

// The width of a number kind's cells (KindOf plans only cells of their natural width); 0 for text.
constexpr size_t KindWidth(FieldKind k) {
    switch (k) {
        case kKindScaled17:
        case kKindInt37:
        case kKindInt42:
        case kKindDate:
            return 4;
        case kKindText:
        case kKindOther:
            return 0;
        default:
            return 8;
    }
}

// What an in-place field decoder answers, having done nothing, for a cell only the checked one takes.
constexpr int kSlowPath = -3;

// n bytes of a cell zeroed, or copied from another record's cell, sixteen at a time: no call for a
// cell wider than a register. The source never overlaps the target.
[[gnu::always_inline]] inline void ZeroCell(uint8_t* target, size_t n) {
    if (n < 16) return ZeroFill(target, n);
    for (size_t i = 0; i + 16 <= n; i += 16) memcpy(target + i, kZeros, 16);
    memcpy(target + n - 16, kZeros, 16);
}
[[gnu::always_inline]] inline void CopyCell(uint8_t* target, const uint8_t* source, size_t n) {
    if (n < 16) return MoveBytes(target, source, n);
    for (size_t i = 0; i + 16 <= n; i += 16) memcpy(target + i, source + i, 16);
    memcpy(target + n - 16, source + n - 16, 16);
}

// A text cell in the forms most cells take, in place: kept, or a splice into the old text whose middle
// has at most six bytes (16 bytes of input hold it). The record before is never the target here
// (Decode copies it when it would be), and a cell is at most as wide as kZeros.
[[gnu::always_inline]] inline int SpliceText(const RecordDecoder::Field* f, Cursor& c, uint8_t* value,
                                             const uint8_t* old_value, bool changed, const uint8_t* p) {
    const int width = f->width;
    if (!changed) {
        CopyCell(value, old_value, static_cast<size_t>(width));
        return 0;
    }
    if (c.shortcut >= c.bit_count || !BitmapGet(c.bitmap, c.shortcut) || (p[0] & 7) == 7) return kSlowPath;
    ++c.shortcut;
    const int prefix = p[0] >> 5, suffix = (p[0] >> 3) & 3, middle = p[0] & 7;
    const int m = suffix ? OldTextEnd(old_value, width) : 0;
    if (suffix > m || middle > width || prefix + middle + suffix > width) return kCodecFailed;
    const int used = prefix + middle + suffix;
    MoveUnder8(value, old_value, static_cast<size_t>(prefix));
    MoveUnder8(value + prefix, p + 1, static_cast<size_t>(middle));
    if (suffix) {
        uint8_t* tail = value + prefix + middle;
        tail[0] = old_value[m - suffix];
        tail[suffix > 1] = old_value[m - suffix + (suffix > 1)];
        tail[suffix - 1] = old_value[m - 1];
    }
    ZeroCell(value + used, static_cast<size_t>(width - used));
    return 1 + middle;
}

// One field of a fixed kind and flag presence: bytes read, kCodecFailed when the record is corrupt, or
// kSlowPath (nothing done) for a text cell the in-place form does not take. kRoomy: 16 bytes of input
// remain, and cells are read in place without a call.
template <FieldKind kKind, bool kFlag, bool kRoomy>
[[gnu::always_inline]] inline int DecodeField(const RecordDecoder::Field* f, Cursor& c, const uint8_t* p) {
    constexpr size_t kWidth = KindWidth(kKind);
    const size_t width = kWidth ? kWidth : static_cast<size_t>(f->width);
    uint8_t* value = c.target + f->offset;
    const uint8_t* old_value = c.before + f->offset;
    int64_t scale = f->scale;
    bool delta = f->delta;
    if constexpr (kFlag) {
        const uint8_t flag = c.target[f->flag_offset];
        if (FlagIsEmpty(flag)) {
            if (kRoomy && !kWidth)
                ZeroCell(value, width);
            else
                ZeroFill(value, width);
            return 0;
        }
        const uint8_t old_flag = c.before[f->flag_offset];
        const bool old_empty = FlagIsEmpty(old_flag);
        if (old_empty) old_value = kWidth || kRoomy ? kZeros : ZeroBytes(width);
        if constexpr (kKind == kKindPrice || IsIntegerKind(kKind)) {
            // The precisions as NewPrecision and FindOldCell take them from the flags; no old value
            // (old_empty) always counts as a delta.
            const int code = flag >> 4;
            if (code) scale = kKind == kKindPrice ? kPriceStepByCode[code] : kDivisorByCode[code];
            delta = old_empty || ((f->delta_by_old[old_flag >> 4] >> code) & 1);
        }
    }
    const bool changed = (c.bitmap[f->bit_byte] & f->bit_mask) != 0;
    if constexpr (kKind == kKindText && kRoomy) return SpliceText(f, c, value, old_value, changed, p);
    return DecodeTypedCell<kKind, kRoomy>(f, value, old_value, changed, scale, delta, c, p);
}

// The field through the checked readers: the last fields of the input, and text cells of other forms.
template <FieldKind kKind, bool kFlag>
const uint8_t* DecodeFieldChecked(const RecordDecoder::Field* f, Cursor& c, const uint8_t* p) {
    const int n = DecodeField<kKind, kFlag, false>(f, c, p);
    return n < 0 ? nullptr : p + n;
}

// A field of a kind not planned, through the general decoder.
const uint8_t* DecodeOtherField(const RecordDecoder::Field* f, Cursor& c, const uint8_t* p) {
    const int n =
        DecodeFieldByInc(c.target, c.description->fields[f->index], f->index, c.previous, c.description,
                         nullptr, c.bitmap, c.bit_count, &c.shortcut, p, c.end, c.options);
    return n < 0 ? nullptr : p + n;
}

// The planned kinds in the order of their ops: kind k without a flag is op 2k, with one 2k + 1.
#define HX_PLANNED_KINDS(X) \
    X(kKindPrice)           \
    X(kKindExactPrice)      \
    X(kKindInt64)           \
    X(kKindScaled17)        \
    X(kKindInt37)           \
    X(kKindInt39)           \
    X(kKindInt42)           \
    X(kKindInt44)           \
    X(kKindDate)            \
    X(kKindTime)            \
    X(kKindText)

constexpr uint8_t FieldOp(FieldKind kind, bool has_flag) {
    return static_cast<uint8_t>(kind * 2 + (has_flag ? 1 : 0));
}
// A field Decode always hands to its checked decoder; the end of the plan.
constexpr uint8_t kOpChecked = FieldOp(kKindOther, false);
constexpr uint8_t kOpDone = FieldOp(kKindText, true) + 1;

// The checked decoder of a field's plan.
RecordDecoder::Field::Step CheckedStepOf(FieldKind kind, bool has_flag) {
    switch (kind) {
#define HX_CHECKED_STEP(K) \
    case K:                \
        return has_flag ? &DecodeFieldChecked<K, true> : &DecodeFieldChecked<K, false>;
        HX_PLANNED_KINDS(HX_CHECKED_STEP)
#undef HX_CHECKED_STEP
        case kKindOther:
            break;
    }
    return &DecodeOtherField;
}

// Whether the fields' values and the flag area leave no byte of the record unwritten.
bool CoversRecord(const RecordDesInfo* d) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    spans.reserve(static_cast<size_t>(d->field_num) + 1);
    for (int i = 0; i < d->field_num; ++i)
        spans.emplace_back(d->fields[i].offset, int64_t{d->fields[i].offset} + d->fields[i].width);
    if (d->flag_size > 0) spans.emplace_back(d->flag_offset, int64_t{d->flag_offset} + d->flag_size);
    std::sort(spans.begin(), spans.end());
    int64_t covered = 0;
    for (const auto& s : spans) {
        if (s.first > covered) return false;
        covered = std::max(covered, s.second);
    }
    return covered >= d->record_size;
}

}  // namespace

RecordDecoder::RecordDecoder(const RecordDesInfo* description, uint32_t options)
    : description_(description), options_(options) {
    if (!description) return;
    const int count = description->field_num > 0 ? description->field_num : 0;
    fields_.reserve(static_cast<size_t>(count) + 1);
    bool planned = true;
    for (int i = 0; i < count; ++i) {
        const TableFieldBaseInfo& f = description->fields[i];
        const FieldKind kind = KindOf(f, options);
        const bool has_flag = f.has_flag != 0;
        const int precision = FieldDefaultPrecision(f);
        const int clamped = ClampPrecision(precision);
        Field field{};
        // Wider text cells than kZeros go through the checked decoder alone.
        const bool in_place =
            kind != kKindOther && (kind != kKindText || static_cast<size_t>(f.width) <= sizeof kZeros);
        field.op = in_place ? FieldOp(kind, has_flag) : kOpChecked;
        field.step = CheckedStepOf(kind, has_flag);
        field.index = i;
        field.offset = f.offset;
        field.width = f.width;
        field.flag_offset = f.flag_offset;
        field.bit_byte = static_cast<uint32_t>(i >> 3);
        field.bit_mask = static_cast<uint8_t>(0x80 >> (i & 7));
        // Without a flag the old cell has the default precision too (FindOldCell).
        field.delta = precision == 0 || precision == clamped;
        field.precision = static_cast<int16_t>(precision);
        field.scale = kind == kKindPrice  ? kPriceStep[clamped]
                      : kind == kKindTime ? TimeUnit(FieldTypeCode(f.type))
                                          : kDivisor[clamped];
        if (has_flag) {
            // Codes 1 to 15 by the precision they clamp to; code 0 stands for the default.
            static constexpr uint16_t kCodesOf[10] = {0,      0xFC02, 1 << 2, 1 << 3, 1 << 4,
                                                      1 << 5, 1 << 6, 1 << 7, 1 << 8, 1 << 9};
            for (int o = 0; o < 16; ++o) {
                const int old_precision = o ? o : precision;
                field.delta_by_old[o] =
                    old_precision == 0
                        ? 0xFFFF
                        : static_cast<uint16_t>((old_precision <= 9 ? kCodesOf[old_precision] : 0) |
                                                (clamped == old_precision ? 1 : 0));
            }
        }
        fields_.push_back(field);
        if (kind == kKindOther) planned = false;
        // A flag read before the flag area writes it would see what the target held.
        if (has_flag &&
            (f.flag_offset < static_cast<uint32_t>(description->flag_offset) ||
             int64_t{f.flag_offset} >= int64_t{description->flag_offset} + description->flag_size))
            planned = false;
    }
    // The plan ends in a field of its own: Decode's jump to it ends the record, with no test per field.
    Field end{};
    end.op = kOpDone;
    fields_.push_back(end);
    writes_whole_ = planned && CoversRecord(description);
}

RecordDecoder::~RecordDecoder() = default;

int RecordDecoder::Decode(uint8_t* target, const uint8_t* old, const uint8_t* in, const uint8_t* end) const {
    uint32_t decoded = 0;
    return DecodeRun(target, 1, old, in, end, &decoded);
}

namespace {

// DecodeRun's work, for records with and without rounded integers: the option is then a constant of
// the in-place cell decoders, not a test of every integer cell.
template <bool kRounded>
int DecodeRecords(const RecordDecoder::Field* const plan, const RecordDecoder::Field* const last,
                  const RecordDesInfo* description, uint32_t options, uint8_t* target, uint32_t count,
                  const uint8_t* old, const uint8_t* in, const uint8_t* end, uint32_t* decoded) {
    using Field = RecordDecoder::Field;
    const int fields = description->field_num;
    const int bm = fields / 8 + 1;
    const size_t size = static_cast<size_t>(description->record_size);
    Cursor c{target,     nullptr,    nullptr,
             in,         end,        end - in >= 16 ? reinterpret_cast<uintptr_t>(end - 16) : 0,
             fields + 1, bm * 8,     kRounded,
             options,    description};
    // Each field's decoder ends in its own jump to the next one's: a jump from a price to the next field
    // is then foreseen from the prices alone, not from the mix of every field's successor.
    // clang-format off
    static const void* const kTargets[] = {
        &&checked, &&checked,
#define HX_TARGETS(K) &&in_place_##K##_0, &&in_place_##K##_1,
        HX_PLANNED_KINDS(HX_TARGETS)
#undef HX_TARGETS
        &&done,
    };
    // clang-format on
    static_assert(sizeof kTargets / sizeof kTargets[0] == kOpDone + 1);
    const uint8_t* p = in;
    for (uint32_t r = 0; r < count; ++r) {
        // One record: its bitmap, its flag area, its fields.
        uint8_t* const record = target + r * size;
        if (!p || end - p < bm) return kCodecFailed;
        const uint8_t* previous = r               ? record - size
                                  : old == record ? SafePrevious(old, record, description)
                                                  : old;
        // No previous record reads as zeros: every old cell is zero then, and against a zero old value the
        // precision rule gives what FindOldCell's "no old cell" gives.
        c.target = record;
        c.before = previous ? previous : ZeroBytes(size);
        c.previous = previous;
        c.bitmap = p;
        c.shortcut = fields + 1;
        p += bm;
        if (description->flag_size > 0) {
            const int flags = DecodeFlagArea(record, previous, description, c.bitmap, p, end);
            if (flags < 0) return kCodecFailed;
            p += flags;
        }
        const Field* f = plan;
        int n = 0;
#define HX_NEXT()                      \
    do {                               \
        if (n < 0) [[unlikely]]        \
            goto failed;               \
        p += n;                        \
        ++f;                           \
        if (!Roomy(c, p)) [[unlikely]] \
            goto checked;              \
        goto* kTargets[f->op];         \
    } while (0)
        if (!Roomy(c, p)) goto checked;
        goto* kTargets[f->op];
        // clang-format off
#define HX_IN_PLACE(K)                                 \
in_place_##K##_0:                                      \
    n = DecodeField<K, false, true>(f, c, p);          \
    if (K == kKindText && n == kSlowPath) [[unlikely]] \
        goto checked;                                  \
    HX_NEXT();                                         \
in_place_##K##_1:                                      \
    n = DecodeField<K, true, true>(f, c, p);           \
    if (K == kKindText && n == kSlowPath) [[unlikely]] \
        goto checked;                                  \
    HX_NEXT();
        // clang-format on
        HX_PLANNED_KINDS(HX_IN_PLACE)
#undef HX_IN_PLACE
    checked : {
        if (f == last) goto done;
        // The checked decoders take a copy: the cursor's address never leaves this function.
        Cursor copy = c;
        const uint8_t* q = f->step(f, copy, p);
        c.shortcut = copy.shortcut;
        n = q ? static_cast<int>(q - p) : kCodecFailed;
        HX_NEXT();
    }
#undef HX_NEXT
    failed:
        return FailRecord(record, description, static_cast<int>(f - plan), options);
    done:
        *decoded = r + 1;
    }
    return static_cast<int>(p - in);
}
#undef HX_PLANNED_KINDS

}  // namespace

int RecordDecoder::DecodeRun(uint8_t* target, uint32_t count, const uint8_t* old, const uint8_t* in,
                             const uint8_t* end, uint32_t* decoded) const {
    *decoded = 0;
    if (!description_) return kCodecNoDescription;
    const Field* const plan = fields_.data();
    const Field* const last = plan + fields_.size() - 1;
    return (options_ & kCodecRoundIntegers)
               ? DecodeRecords<true>(plan, last, description_, options_, target, count, old, in, end, decoded)
               : DecodeRecords<false>(plan, last, description_, options_, target, count, old, in, end,
                                      decoded);
}

// ---------------------------------------------------------------------------------------------------
// Record encoder with the field types resolved once

struct RecordEncoder::Field {
    uint8_t kind;  // EncodeKind
    bool has_flag;
    int32_t type;    // its code
    int32_t offset;  // in the source record
    int32_t width;
    uint32_t flag_offset;  // in the source record
    int16_t precision;     // the default precision code
};

namespace {

enum EncodeKind : uint8_t {
    kEncodeOther,       // through CompressCellByInc
    kEncodeExactPrice,  // type 18 as exact differences, 8 bytes
    kEncodeInt64,       // types 8, 9 and 66: differences, 8 bytes
    kEncodeInt37,       // types 37 and 39 not rounded, of their natural width
    kEncodeInt39,
    kEncodeDate,  // 4 bytes
    kEncodeText,  // types 82 and 83 of more than one byte
};

EncodeKind EncodeKindOf(const TableFieldBaseInfo& f, uint32_t options) {
    const int t = FieldTypeCode(f.type);
    if ((t == kFieldText || t == kFieldCCode) && f.width > 1) return kEncodeText;
    if (f.width != NaturalWidth(t)) return kEncodeOther;
    switch (t) {
        case 18:
            return (options & kCodecExactPrices) ? kEncodeExactPrice : kEncodeOther;
        case 8:
        case 9:
        case 66:
            return kEncodeInt64;
        case 37:
            return (options & kCodecRoundIntegers) ? kEncodeOther : kEncodeInt37;
        case 39:
            return (options & kCodecRoundIntegers) ? kEncodeOther : kEncodeInt39;
        case kFieldDate:
            return kEncodeDate;
        default:
            return kEncodeOther;
    }
}

// Bits 0 to count - 1 (count up to 64).
inline uint64_t FieldBits(int count) {
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// A difference that falls back to the absolute value when that is smaller (types 37 and 39).
template <bool kWide>
[[gnu::always_inline]] inline int EncodeIntegerCell(int64_t nv, int64_t ov, uint8_t* out, uint8_t* bitmap,
                                                    int bit, int bit_count, int* shortcut) {
    if (nv == ov) return 0;
    int64_t v = WrapSub(nv, ov), absolute = nv;
    if (!kWide) {
        v = static_cast<int32_t>(v);
        absolute = static_cast<int32_t>(absolute);
    }
    BitmapSet(bitmap, bit);
    if (*shortcut < bit_count) {
        const int sb = (*shortcut)++;
        if (Magnitude(absolute) < Magnitude(v)) {
            BitmapSet(bitmap, sb);
            v = absolute;
        }
    }
    return kWide ? zsql::codec_fast::PutInt64Var(out, v) : zsql::EncodeIntVar(out, static_cast<int32_t>(v));
}

// A text cell's scans eight bytes at a time, reading only the cell's own bytes (a short tail through the
// cell's last eight). Each gives what the byte loops of CompressTextCell give.
inline uint64_t TextWord(const uint8_t* p) {
    return zsql::codec_fast::Little(p, 8);
}
// 0x80 in each zero byte of w, exactly.
inline uint64_t ZeroByteMarks(uint64_t w) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((w & kLow7) + kLow7) | w | kLow7);
}
// The first byte of `marks` (0x80 marks, bytes of the word at `at`) at or after `from`, else -1.
inline int FirstMarked(uint64_t marks, int at, int from) {
    if (from > at) marks = from - at >= 8 ? 0 : marks >> (8 * (from - at)) << (8 * (from - at));
    return marks ? at + std::countr_zero(marks) / 8 : -1;
}
#if defined(__SSE2__)
// Bit k for byte k of the sixteen at p that is zero; that differs from the byte at q.
inline unsigned ZeroBytes16(const uint8_t* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())));
}
inline unsigned DifferentBytes16(const uint8_t* p, const uint8_t* q) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
}
#endif
// The first zero byte in [from, end), else end.
inline int FirstZeroByte(const uint8_t* p, int from, int end) {
    int i = from;
#if defined(__SSE2__)
    for (; i + 16 <= end; i += 16)
        if (const unsigned z = ZeroBytes16(p + i)) return i + std::countr_zero(z);
#endif
    for (; i + 8 <= end; i += 8)
        if (const uint64_t z = ZeroByteMarks(TextWord(p + i))) return i + std::countr_zero(z) / 8;
    if (i >= end) return end;
    if (end >= 8) {
        const int k = FirstMarked(ZeroByteMarks(TextWord(p + end - 8)), end - 8, i);
        return k < 0 ? end : k;
    }
    for (; i < end; ++i)
        if (!p[i]) return i;
    return end;
}
// OldTextLength: the first two zero bytes, else the width.
inline int TextEndFast(const uint8_t* p, int width) {
    for (int i = 0;; ++i) {
        i = FirstZeroByte(p, i, width - 1);
        if (i >= width - 1) return width;
        if (!p[i + 1]) return i;
    }
}
inline int TrimSpaces(const uint8_t* p, int n) {
    while (n > 0 && p[n - 1] == ' ') --n;
    return n;
}
// NewTextLength.
inline int NewTextLengthFast(const uint8_t* p, int width, bool text) {
    return TrimSpaces(p, text ? FirstZeroByte(p, 0, width) : TextEndFast(p, width));
}
// Whether a cell differs: strncmp for a text, memcmp for a code.
inline bool TextCellDiffers(const uint8_t* a, const uint8_t* b, int width, bool text) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= width; i += 16) {
        const unsigned d = DifferentBytes16(a + i, b + i);
        if (!text) {
            if (d) return true;
            continue;
        }
        if (const unsigned s = d | ZeroBytes16(a + i)) return (d >> std::countr_zero(s)) & 1;
    }
#endif
    if (!text) {
        uint64_t d = 0;
        for (; i + 8 <= width; i += 8) d |= TextWord(a + i) ^ TextWord(b + i);
        if (i < width) {
            if (width >= 8) return d || TextWord(a + width - 8) != TextWord(b + width - 8);
            return d || memcmp(a + i, b + i, static_cast<size_t>(width - i)) != 0;
        }
        return d != 0;
    }
    // Up to the first difference or the first end of the text, whichever comes first.
    auto stop = [](uint64_t x, uint64_t y) { return (~ZeroByteMarks(x ^ y) & 0x8080808080808080ull) | ZeroByteMarks(x); };
    for (; i + 8 <= width; i += 8) {
        const uint64_t x = TextWord(a + i), y = TextWord(b + i);
        if (const uint64_t s = stop(x, y)) {
            const int k = std::countr_zero(s) / 8;
            return a[i + k] != b[i + k];
        }
    }
    if (i >= width) return false;
    if (width >= 8) {
        const int at = width - 8;
        const int k = FirstMarked(stop(TextWord(a + at), TextWord(b + at)), at, i);
        return k >= 0 && a[k] != b[k];
    }
    for (; i < width; ++i) {
        if (a[i] != b[i]) return true;
        if (!a[i]) return false;
    }
    return false;
}
// EncodeUIntVar, its one-byte form inline.
inline int PutTextLength(uint8_t* out, uint32_t n) {
    if (n <= 0x3F) {
        out[0] = static_cast<uint8_t>(n);
        return 1;
    }
    return zsql::EncodeUIntVar(out, n);
}
// A text cell of 16, 32, 48 or 64 bytes seen whole in three masks, bit k for byte k: its zero bytes, the
// old cell's, and the bytes where the two differ. Every scan of the cell is then a bit search.
struct TextMasks {
    uint64_t zero = 0, old_zero = 0, differ = 0;
};
inline bool MaskedWidth(int width) {
    return width % 16 == 0 && width <= 64;
}
inline TextMasks MasksOf(const uint8_t* value, const uint8_t* old, int width) {
    TextMasks m;
#if defined(__SSE2__)
    for (int i = 0; i < width; i += 16) {
        m.zero |= uint64_t{ZeroBytes16(value + i)} << i;
        m.old_zero |= uint64_t{ZeroBytes16(old + i)} << i;
        m.differ |= uint64_t{DifferentBytes16(value + i, old + i)} << i;
    }
#else
    for (int i = 0; i < width; ++i) {
        m.zero |= uint64_t{value[i] == 0} << i;
        m.old_zero |= uint64_t{old[i] == 0} << i;
        m.differ |= uint64_t{value[i] != old[i]} << i;
    }
#endif
    return m;
}
// TextEndFast by a cell's zero mask: the first of two zero bytes in a row, else the width.
inline int TextEndOf(uint64_t zero, int width) {
    const uint64_t pairs = zero & (zero >> 1);
    return pairs ? std::countr_zero(pairs) : width;
}
// The first n bytes of a text cell with `left` bytes from `from` to its end; a short one as sixteen bytes
// in one copy, which the cell holds and its room in a record's bound (the cell's worst case) takes.
inline void CopyText(uint8_t* out, const uint8_t* from, int n, int left) {
    if (n <= 16 && left >= 16)
        memcpy(out, from, 16);
    else
        memcpy(out, from, static_cast<size_t>(n));
}
// A text sent as its change from the old one: the head byte (the prefix and suffix both share, the middle's
// length when short), the longer middle's length, the middle; `left` as CopyText takes it.
inline int PutTextChange(uint8_t* out, const uint8_t* value, int n, int prefix, int suffix, int left) {
    const int middle = n - prefix - suffix;
    out[0] = static_cast<uint8_t>(prefix << 5 | suffix << 3 | (middle <= 6 ? middle : 7));
    int k = 1;
    if (middle > 6) k += zsql::EncodeIntVar(out + 1, middle);
    CopyText(out + k, value + prefix, middle, left);
    return k + middle;
}
// How many of the last bytes (three at most) a text of n bytes shares with the old text of k_old bytes,
// leaving its first `prefix` out.
inline int SharedSuffix(const uint8_t* value, const uint8_t* old, int n, int prefix, int k_old) {
    int suffix = 0;
    while (suffix < 3 && suffix < n - prefix && suffix < k_old && value[n - 1 - suffix] == old[k_old - 1 - suffix])
        ++suffix;
    return suffix;
}
// EncodeTextCell's bytes for a width MaskedWidth takes.
[[gnu::always_inline]] inline int EncodeMaskedTextCell(const uint8_t* value, const uint8_t* old, uint8_t* out,
                                                       uint8_t* bitmap, int bit, bool has_shortcut,
                                                       int* shortcut, bool text, int width) {
    // Most text cells of a tick's records are unchanged: seen so before any mask is made.
    if (memcmp(value, old, static_cast<size_t>(width)) == 0) return 0;
    const TextMasks m = MasksOf(value, old, width);
    if (text) {
        // strncmp: the first byte that differs or ends the new text decides.
        const uint64_t stop = m.differ | m.zero;
        if (!stop || !((m.differ >> std::countr_zero(stop)) & 1)) return 0;
    } else if (!m.differ) {
        return 0;
    }
    BitmapSet(bitmap, bit);
    const int first_zero = m.zero ? std::countr_zero(m.zero) : width;
    int n = -1;
    if (has_shortcut) {
        const int sb = (*shortcut)++;
        n = TrimSpaces(value, text ? first_zero : TextEndOf(m.zero, width));
        const int prefix = std::min(std::countr_zero(m.differ | 0x80), std::max(n - 1, 0));
        const int suffix = SharedSuffix(value, old, n, prefix, prefix < n ? TextEndOf(m.old_zero, width) : 0);
        if (prefix || suffix) {
            BitmapSet(bitmap, sb);
            return PutTextChange(out, value, n, prefix, suffix, width - prefix);
        }
    }
    int len;
    if (text) {
        len = n >= 0 ? n : TrimSpaces(value, first_zero);
    } else {
        // EncodeTrimmedTextZ: the zeros at the end, then the spaces before them.
        const uint64_t set = ~m.zero & (width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1);
        len = TrimSpaces(value, set ? 64 - std::countl_zero(set) : 0);
    }
    const int k = PutTextLength(out, static_cast<uint32_t>(text ? len : len + 1));
    CopyText(out + k, value, len, width);
    if (text) return k + len;
    out[k + len] = 0;
    return k + len + 1;
}
// CompressTextCell's bytes for a width over one.
[[gnu::always_inline]] inline int EncodeTextCell(const uint8_t* value, const uint8_t* old, uint8_t* out, uint8_t* bitmap, int bit,
                          bool has_shortcut, int* shortcut, bool text, int width) {
    if (MaskedWidth(width))
        return EncodeMaskedTextCell(value, old, out, bitmap, bit, has_shortcut, shortcut, text, width);
    if (!TextCellDiffers(value, old, width, text)) return 0;
    BitmapSet(bitmap, bit);
    int n = -1;  // the text's length when known
    if (has_shortcut) {
        const int sb = (*shortcut)++;
        n = NewTextLengthFast(value, width, text);
        int prefix = 0;
        if (width >= 8) {
            const uint64_t d = TextWord(value) ^ TextWord(old);
            prefix = d ? std::countr_zero(d) / 8 : 8;
            prefix = std::min({prefix, 7, std::max(n - 1, 0)});
        } else {
            while (prefix < 7 && prefix < n - 1 && value[prefix] == old[prefix]) ++prefix;
        }
        const int suffix = SharedSuffix(value, old, n, prefix, prefix < n ? TextEndFast(old, width) : 0);
        if (prefix || suffix) {
            BitmapSet(bitmap, sb);
            // Left 0: the middle copied to its length, as other widths always were.
            return PutTextChange(out, value, n, prefix, suffix, 0);
        }
    }
    int len;
    if (text) {
        len = n >= 0 ? n : NewTextLengthFast(value, width, true);
    } else {
        // EncodeTrimmedTextZ: the zeros at the end, then the spaces before them.
        len = width;
        while (len >= 8) {
            const uint64_t w = TextWord(value + len - 8);
            if (w) {
                len -= std::countl_zero(w) / 8;
                break;
            }
            len -= 8;
        }
        while (len > 0 && value[len - 1] == 0) --len;
        len = TrimSpaces(value, len);
    }
    const int k = PutTextLength(out, static_cast<uint32_t>(text ? len : len + 1));
    if (len) memcpy(out + k, value, static_cast<size_t>(len));
    if (text) return k + len;
    out[k + len] = 0;
    return k + len + 1;
}

// Zeros a bitmap of n bytes; up to eight in one store, for a record's room (Bound()) has 16 to spare.
inline void ZeroBitmap(uint8_t* p, int n) {
    if (n <= 8) {
        const uint64_t zero = 0;
        memcpy(p, &zero, 8);
    } else {
        memset(p, 0, static_cast<size_t>(n));
    }
}

}  // namespace

RecordEncoder::RecordEncoder(const RecordDesInfo* description, uint32_t options,
                             const TableFieldBaseInfo* source)
    : description_(description), options_(options) {
    if (!description) return;
    const int count = description->field_num > 0 ? description->field_num : 0;
    bound_ = RecordEncodeBound(description, options) + 16;
    fields_.reserve(static_cast<size_t>(count));
    bool flags_in_order = description->flag_size == count;
    for (int i = 0; i < count; ++i) {
        const TableFieldBaseInfo& f = description->fields[i];
        const TableFieldBaseInfo& at = source ? source[i] : f;
        const int t = FieldTypeCode(f.type);
        if (IsVarFieldType(t) || t == kFieldThumbnail || t == kFieldDictIndex) whole_ = true;
        if (!f.has_flag || f.flag_offset != static_cast<uint32_t>(description->flag_offset + i))
            flags_in_order = false;
        Field field{};
        field.kind = EncodeKindOf(f, options);
        field.has_flag = f.has_flag != 0;
        field.type = t;
        field.offset = at.offset;
        field.width = f.width;
        field.flag_offset = at.flag_offset;
        field.precision = static_cast<int16_t>(FieldDefaultPrecision(f));
        fields_.push_back(field);
    }
    gather_ = source != nullptr;
    quiet_when_equal_ = !whole_ && std::none_of(fields_.begin(), fields_.end(),
                                                [](const Field& f) { return f.kind == kEncodeOther; });
    all_flags_ = std::all_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.has_flag; });
    // The byte ranges read, those less than a line apart joined; each range asked for every 64 bytes
    // and at its last byte, so every line it touches is asked for however the record lies.
    auto plan = [&](bool texts, std::vector<uint32_t>* lines) {
        std::vector<std::pair<size_t, size_t>> ranges;  // first byte, end
        for (const Field& f : fields_) {
            if (f.width > 0 && (texts || f.kind != kEncodeText))
                ranges.emplace_back(static_cast<size_t>(f.offset), static_cast<size_t>(f.offset + f.width));
            if (f.has_flag) ranges.emplace_back(f.flag_offset, f.flag_offset + 1);
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 0; i < ranges.size();) {
            size_t first = ranges[i].first, end = ranges[i].second;
            for (++i; i < ranges.size() && ranges[i].first < end + 64; ++i)
                end = std::max(end, ranges[i].second);
            for (size_t at = first; at < end; at += 64) lines->push_back(static_cast<uint32_t>(at));
            lines->push_back(static_cast<uint32_t>(end - 1));
        }
    };
    plan(true, &prefetch_);
    plan(false, &prefetch_numbers_);
    // Kinds that write nothing and spend no shortcut bit for an equal cell may be passed over.
    if (count <= 64) {
        visit_always_ = 0;
        for (int i = 0; i < count; ++i) {
            switch (fields_[static_cast<size_t>(i)].kind) {
                case kEncodeExactPrice:
                case kEncodeInt64:
                case kEncodeInt37:
                case kEncodeInt39:
                case kEncodeText:
                    break;
                default:
                    visit_always_ |= uint64_t{1} << i;
            }
        }
    }
    // A source's flags are taken field by field: the flag area must be theirs, in order; and only the
    // planned path reads a source.
    valid_ = !source || ((flags_in_order || description->flag_size == 0) && !whole_);
}

RecordEncoder::~RecordEncoder() = default;

bool RecordEncoder::Same(const uint8_t* a, const uint8_t* b) const {
    for (const Field& f : fields_) {
        if (IsVarFieldType(f.type)) {
            const VFieldDef x = LoadVField(a + f.offset), y = LoadVField(b + f.offset);
            const uint32_t lx = x.data ? x.len : 0, ly = y.data ? y.len : 0;
            if (lx != ly || (lx && memcmp(x.data, y.data, lx) != 0)) return false;
        } else if (memcmp(a + f.offset, b + f.offset, static_cast<size_t>(f.width)) != 0) {
            return false;
        }
        if (f.has_flag && a[f.flag_offset] != b[f.flag_offset]) return false;
    }
    return true;
}

bool RecordEncoder::Zero(const uint8_t* record) const {
    if (!gather_) {
        for (int i = 0; i < description_->record_size; ++i)
            if (record[i]) return false;
        return true;
    }
    for (const Field& f : fields_) {
        for (int k = 0; k < f.width; ++k)
            if (record[f.offset + k]) return false;
        if (f.has_flag && record[f.flag_offset]) return false;
    }
    return true;
}

int RecordEncoder::Encode(const uint8_t* record, const uint8_t* old, uint8_t* out) const {
    return EncodeChanged(record, old, ~uint64_t{0}, out);
}

int RecordEncoder::EncodeChanged(const uint8_t* record, const uint8_t* old, uint64_t changed,
                                 uint8_t* out) const {
    const RecordDesInfo* description = description_;
    if (!valid_ || !description) return kCodecFailed;
    const int fields = description->field_num;
    const int bm = fields / 8 + 1;
    if (whole_) {
        const int n = CompressRecordByInc(record, old, description, nullptr, nullptr, nullptr, out, options_,
                                          nullptr, nullptr);
        if (n > 0) return n;
        memset(out, 0, static_cast<size_t>(bm));
        return bm;
    }
    const int bit_count = bm * 8;
    ZeroBitmap(out, bm);
    int p = bm;
    int shortcut = fields + 1;
    const bool clean = options_ & kCodecCleanFlags;
    // The plan in a local: every store through `out` may alias the vector's own pointer, which would
    // be read again from the object for each field.
    const Field* const plan = fields_.data();
    // Beyond 64 fields, or against zeros, every field is read.
    const bool every = fields > 64 || !old || changed == ~uint64_t{0};
    const uint64_t visit = changed | visit_always_;
    if (description->flag_size > 0) {
        int n;
        if (!gather_) {
            n = CompressFlag(record + description->flag_offset,
                             old ? old + description->flag_offset : nullptr, description->flag_size, out + p,
                             clean);
        } else {
            // The flag area is the fields' flags in order.
            uint8_t* presence = out + p;
            const int pb = BitmapBytes(fields);
            ZeroBitmap(presence, pb);
            int q = p + pb;
            auto flagOf = [&](int i) __attribute__((always_inline)) {
                const Field& f = plan[i];
                uint8_t b;
                if (!FlagDiff(record[f.flag_offset], old ? old[f.flag_offset] : 0, clean, &b)) return;
                BitmapSet(presence, i);
                out[q++] = b;
            };
            if (every && old && !clean) {
                // Flags mostly equal those of the record before: one compare each.
                for (int i = 0; i < fields; ++i) {
                    const uint32_t at = plan[i].flag_offset;
                    if (record[at] == old[at]) continue;
                    BitmapSet(presence, i);
                    out[q++] = record[at];
                }
            } else if (every) {
                for (int i = 0; i < fields; ++i) flagOf(i);
            } else {
                for (uint64_t left = changed & FieldBits(fields); left; left &= left - 1)
                    flagOf(std::countr_zero(left));
            }
            n = q == p + pb ? 0 : q - p;
        }
        if (n) {
            BitmapSet(out, fields);
            p += n;
        }
    }
    const uint8_t* zeros = ZeroBytes(16);
    // kAll: every field has its flag, so none is tested for one.
    auto cellOf = [&]<bool kAll>(int i, std::bool_constant<kAll>) __attribute__((always_inline)) {
        const Field& f = plan[i];
        const bool has_flag = kAll || f.has_flag;
        const uint8_t flag = has_flag ? record[f.flag_offset] : 0;
        if (has_flag && FlagIsEmpty(flag)) return;
        // The old cell as FindOldCell finds it: zeros, and no precision, when there is none.
        const uint8_t* ov = zeros;
        uint8_t old_flag = 0;
        if (old) {
            old_flag = has_flag ? old[f.flag_offset] : 0;
            if (!(has_flag && FlagIsEmpty(old_flag))) ov = old + f.offset;
        }
        const uint8_t* value = record + f.offset;
        switch (f.kind) {
            case kEncodeExactPrice: {
                const int64_t d = WrapSub(Load64(value), Load64(ov));
                if (d == 0) break;
                BitmapSet(out, i);
                p += zsql::codec_fast::PutDecimal64(out + p, d);
                break;
            }
            case kEncodeInt64: {
                const int64_t d = WrapSub(Load64(value), Load64(ov));
                if (d == 0) break;
                BitmapSet(out, i);
                p += zsql::codec_fast::PutInt64Var(out + p, d);
                break;
            }
            case kEncodeInt37:
                p += EncodeIntegerCell<false>(Load32(value), Load32(ov), out + p, out, i, bit_count,
                                              &shortcut);
                break;
            case kEncodeInt39:
                p +=
                    EncodeIntegerCell<true>(Load64(value), Load64(ov), out + p, out, i, bit_count, &shortcut);
                break;
            case kEncodeDate: {
                const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(Load32(value)) -
                                                       static_cast<uint32_t>(Load32(ov)));
                if (shortcut < bit_count) {
                    const int sb = shortcut++;
                    if (d == 0) break;
                    if (d == 1) {
                        BitmapSet(out, sb);
                        break;
                    }
                    BitmapSet(out, i);
                    if (d == 3) break;
                    BitmapSet(out, sb);
                    p += zsql::EncodeIntVar(out + p, d);
                    break;
                }
                if (d == 0) break;
                BitmapSet(out, i);
                p += zsql::EncodeIntVar(out + p, d);
                break;
            }
            case kEncodeText:
                p += EncodeTextCell(value, ov == zeros ? ZeroBytes(static_cast<size_t>(f.width)) : ov, out + p,
                                    out, i, shortcut < bit_count, &shortcut, f.type == kFieldText, f.width);
                break;
            default: {
                // The old cell's precision as FindOldCell gives it: none when there is no old cell.
                const int old_precision = ov == zeros ? 0 : old_flag >= 16 ? old_flag >> 4 : f.precision;
                const int precision = ClampPrecision(flag >= 16 ? flag >> 4 : f.precision);
                const bool delta = !(old_precision != 0 && old_precision != precision);
                p += CompressCellByInc(value, ov == zeros ? nullptr : ov, out + p, out, i, bit_count,
                                       &shortcut, f.type, f.width, options_, precision, delta);
                break;
            }
        }
    };
    if (every && all_flags_) {
        for (int i = 0; i < fields; ++i) cellOf(i, std::true_type());
    } else if (every) {
        for (int i = 0; i < fields; ++i) cellOf(i, std::false_type());
    } else {
        for (uint64_t left = visit & FieldBits(fields); left; left &= left - 1)
            cellOf(std::countr_zero(left), std::false_type());
    }
    return p;
}

// ---------------------------------------------------------------------------------------------------
// Batches

int CompressRecordsByInc(const RecordDesInfo* description, uint8_t* out, size_t capacity,
                         const uint8_t** records, int* count, std::vector<uint8_t>* saved) {
    if (!description || !records || !count) return 0;
    const size_t size = static_cast<size_t>(description->record_size);
    const size_t bound = RecordEncodeBound(description, kCodecPointerMode);
    const int bm = description->field_num / 8 + 1;
    const uint8_t* previous = saved && saved->size() == size ? saved->data() : nullptr;
    size_t written = 0;
    while (*count > 0 && capacity - written >= bound) {
        int n = CompressRecordByInc(*records, previous, description, nullptr, nullptr, nullptr, out + written,
                                    kCodecPointerMode, nullptr, nullptr);
        written += static_cast<size_t>(n ? n : bm);  // an equal record is its all-zero bitmap
        previous = *records;
        *records += size;
        --*count;
    }
    if (saved && previous && previous != saved->data()) saved->assign(previous, previous + size);
    return static_cast<int>(written);
}

int DeCompressRecordsByInc(const RecordDesInfo* description, uint8_t* target, int count, int skip,
                           const uint8_t* in, size_t length, const uint8_t* previous) {
    if (!description) return kCodecNoDescription;
    const size_t size = static_cast<size_t>(description->record_size);
    const uint8_t* end = in + length;
    const uint8_t* p = in;
    int rows = 0;
    while (rows < count && p < end) {
        uint8_t* slot = target + static_cast<size_t>(rows) * size;
        int n = DeCompressRecordByInc(slot, previous, description, nullptr, nullptr, nullptr, p, end,
                                      kCodecPointerMode);
        if (n < 0) return kCodecFailed;
        p += n;
        previous = slot;
        if (skip > 0)
            --skip;
        else
            ++rows;
    }
    return rows;
}

int CompressRowsByInc(const RecordDesInfo* description, uint8_t* out, const uint8_t* rows, int count,
                      const uint8_t* previous, uint32_t options) {
    if (!description) return 0;
    const size_t size = static_cast<size_t>(description->record_size);
    const int bm = description->field_num / 8 + 1;
    int written = 0;
    for (int r = 0; r < count; ++r) {
        const uint8_t* row = rows + static_cast<size_t>(r) * size;
        int n = CompressRecordByInc(row, previous, description, nullptr, nullptr, nullptr, out + written,
                                    options, nullptr, nullptr);
        written += n ? n : bm;
        previous = row;
    }
    return written;
}

int DeCompressRowsByInc(const RecordDesInfo* description, uint8_t* target, int* row_count, int capacity,
                        const uint8_t* in, size_t length, const uint8_t* previous, uint32_t options) {
    if (!description) return kCodecNoDescription;
    const size_t size = static_cast<size_t>(description->record_size);
    const uint8_t* end = in + length;
    const uint8_t* p = in;
    int rows = 0;
    while (p < end) {
        if (rows >= capacity) break;
        uint8_t* slot = target + static_cast<size_t>(rows) * size;
        int n =
            DeCompressRecordByInc(slot, previous, description, nullptr, nullptr, nullptr, p, end, options);
        if (n < 0) break;
        p += n;
        previous = slot;
        ++rows;
    }
    if (p < end) {
        if (!(options & kCodecPointerMode))
            ReleaseOnlyVFieldsRecords(target, static_cast<uint32_t>(rows), description);
        *row_count = 0;
        return kCodecFailed;
    }
    *row_count = rows;
    return static_cast<int>(p - in);
}

// ---------------------------------------------------------------------------------------------------
// Column codec

namespace {
bool ColumnFits(const TableFieldBaseInfo& field, int row_size) {
    return field.offset >= 0 && field.width >= 0 && row_size > 0 &&
           static_cast<int64_t>(field.offset) + field.width <= row_size &&
           (!field.has_flag || field.flag_offset < static_cast<uint32_t>(row_size));
}
}  // namespace

int CompressColumnByInc(const uint8_t* rows, int row_count, uint8_t* out, int row_size,
                        const TableFieldBaseInfo& field, int64_t* dict_list, int* dict_count) {
    if (row_count <= 0 || !ColumnFits(field, row_size)) return 0;
    const int t = FieldTypeCode(field.type);
    const int bm = BitmapBytes(row_count);
    memset(out, 0, static_cast<size_t>(bm));
    int p = bm;
    int shortcut = row_count;
    const uint8_t* zero = ZeroBytes(static_cast<size_t>(field.width));
    for (int r = 0; r < row_count; ++r) {
        const uint8_t* value = rows + static_cast<size_t>(r) * row_size + field.offset;
        const uint8_t* before = r ? value - row_size : zero;
        p += CompressCellByInc(value, before, out + p, out, r, bm * 8, &shortcut, t, field.width,
                               kCodecExactPrices, 1, true);
        if (t == kFieldThumbnail) p += CompressTnail(value, before, field, out + p, out, r);
        if (t == kFieldDictIndex && dict_list && dict_count &&
            LoadValue(value, t, field.width) != LoadValue(before, t, field.width))
            dict_list[(*dict_count)++] = LoadValue(value, t, field.width);
    }
    if (field.has_flag)
        for (int r = 0; r < row_count; ++r)
            out[p++] = rows[static_cast<size_t>(r) * row_size + field.flag_offset];
    return p;
}

int DeCompressColumnByInc(uint8_t* rows, int row_count, const uint8_t* in, const uint8_t* end, int row_size,
                          const TableFieldBaseInfo& field) {
    if (row_count < 0 || !ColumnFits(field, row_size)) return kCodecFailed;
    if (row_count == 0) return 0;
    const int t = FieldTypeCode(field.type);
    const int bm = BitmapBytes(row_count);
    if (end - in < bm) return kCodecFailed;
    const uint8_t* p = in + bm;
    int shortcut = row_count;
    const uint8_t* zero = ZeroBytes(static_cast<size_t>(field.width));
    for (int r = 0; r < row_count; ++r) {
        uint8_t* value = rows + static_cast<size_t>(r) * row_size + field.offset;
        const uint8_t* before = r ? value - row_size : zero;
        int n = DeCompressCellByInc(value, before, p, end, in, r, bm * 8, &shortcut, t, field.width,
                                    kCodecExactPrices, 1, true);
        if (n < 0) return kCodecFailed;
        p += n;
        if (t == kFieldThumbnail) {
            if (BitmapGet(in, r)) {
                n = DeCompressTnail(value, before, field, p, end);
                if (n < 0) return kCodecFailed;
                p += n;
            } else {
                CopyValue(value, before, field.width);
            }
        }
    }
    if (field.has_flag) {
        if (end - p < row_count) return kCodecFailed;
        for (int r = 0; r < row_count; ++r)
            rows[static_cast<size_t>(r) * row_size + field.flag_offset] = *p++;
    }
    return static_cast<int>(p - in);
}

// ---------------------------------------------------------------------------------------------------
// Value series

namespace {
bool UsesTimeSteps(int type, uint8_t option) {
    return IsTimeType(type & 0xFF) && !(option & kSeriesArrayForm);
}

int EncodeSeriesArray(const uint8_t* values, uint32_t count, uint32_t width, int type, uint8_t* out) {
    int bm = BitmapBytes(static_cast<int>(count));
    memset(out, 0, static_cast<size_t>(bm));
    int p = bm;
    int shortcut = static_cast<int>(count);
    const uint8_t* zero = ZeroBytes(width);
    for (uint32_t j = 0; j < count; ++j) {
        const uint8_t* value = values + static_cast<size_t>(j) * width;
        p += CompressCellByInc(value, j ? value - width : zero, out + p, out, static_cast<int>(j), bm * 8,
                               &shortcut, type, static_cast<int>(width), kCodecExactPrices, 1, true);
    }
    return p;
}

// Runs of equal steps; -1 when they need more than 255 runs or `limit` bytes. A run only takes values
// its step reproduces exactly.
int EncodeTimeSteps(const uint8_t* values, uint32_t count, int type, size_t limit, uint8_t* out) {
    const int64_t unit = TimeUnit(type);
    size_t p = 3;
    int runs = 0;
    for (uint32_t i = 0; i < count;) {
        uint64_t start = LoadFieldBits(values + static_cast<size_t>(i) * 8, 8);
        int64_t step = 0;
        uint32_t repeats = 0;
        if (i + 1 < count) {
            uint64_t next = LoadFieldBits(values + static_cast<size_t>(i + 1) * 8, 8);
            int64_t diff = static_cast<int64_t>(next & kMask48) - static_cast<int64_t>(start & kMask48);
            if ((next >> 48) == (start >> 48) && diff % unit == 0) {
                step = diff / unit;
                repeats = 1;
                uint64_t last = next;
                for (uint32_t j = i + 2; j < count; ++j) {
                    uint64_t v = LoadFieldBits(values + static_cast<size_t>(j) * 8, 8);
                    if ((v >> 48) != (start >> 48) ||
                        static_cast<int64_t>(v & kMask48) - static_cast<int64_t>(last & kMask48) != diff)
                        break;
                    last = v;
                    ++repeats;
                }
            }
        }
        if (++runs > 255) return -1;
        p += static_cast<size_t>(zsql::EncodeInt64Var(out + p, static_cast<int64_t>(start)));
        p += static_cast<size_t>(zsql::EncodeInt64Var(out + p, step));
        p += static_cast<size_t>(zsql::EncodeUIntVar(out + p, repeats));
        if (p > limit || p > 0xFFFF) return -1;
        i += 1 + repeats;
    }
    out[0] = static_cast<uint8_t>(p);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(runs);
    return static_cast<int>(p);
}
}  // namespace

int CompressValueSeries(const uint8_t* values, uint32_t count, uint32_t width, int32_t type, uint32_t extra1,
                        uint32_t extra2, uint8_t option, uint8_t* out) {
    int p = zsql::EncodeUIntVar(out, count);
    p += zsql::EncodeUIntVar(out + p, width);
    p += zsql::EncodeIntVar(out + p, type & 0xFF);
    p += zsql::EncodeUIntVar(out + p, extra1);
    const int option_at = p++;
    out[option_at] = option;
    if (option & kSeriesExtra2) p += zsql::EncodeUIntVar(out + p, extra2);
    if (UsesTimeSteps(type, option)) {
        int n = width == 8 ? EncodeTimeSteps(values, count, type & 0xFF, size_t{count} + 32, out + p) : -1;
        if (n >= 0) return p + n;
        out[option_at] = option | kSeriesArrayForm;
    }
    return p + EncodeSeriesArray(values, count, width, type & 0xFF, out + p);
}

size_t ValueSeriesEncodeBound(uint32_t count, uint32_t width, int32_t type) {
    // Head, a time-step attempt that may overshoot by one run, or the array form.
    size_t steps = size_t{count} + 32 + 32;
    size_t array = static_cast<size_t>(BitmapBytes(static_cast<int>(count))) +
                   size_t{count} * CellBound(type & 0xFF, static_cast<int>(width));
    return 32 + (steps > array ? steps : array);
}

int DeCompressValueSeries(const uint8_t* in, const uint8_t* end, int fallback, ValueSeries* series) {
    *series = ValueSeries{};
    uint32_t count = 0, width = 0, extra1 = 0, extra2 = 0;
    int32_t type = 0;
    const uint8_t* p = in;
    int n;
    if (!(n = zsql::DecodeUIntVar(p, end, &count))) return fallback;
    p += n;
    if (!(n = zsql::DecodeUIntVar(p, end, &width))) return fallback;
    p += n;
    if (!(n = zsql::DecodeIntVar(p, end, &type))) return fallback;
    p += n;
    if (!(n = zsql::DecodeUIntVar(p, end, &extra1))) return fallback;
    p += n;
    if (p >= end) return fallback;
    const uint8_t option = *p++;
    if (option & kSeriesExtra2) {
        if (!(n = zsql::DecodeUIntVar(p, end, &extra2))) return fallback;
        p += n;
    }
    const uint64_t bytes = uint64_t{count} * width;
    if (width > 0xFFFF || bytes > kSeriesMaxBytes || (width == 0 && count > 0)) return fallback;
    const bool steps = UsesTimeSteps(type, option);
    // Each array value takes at least one bitmap bit: refuse counts the input cannot hold.
    if (!steps && count > static_cast<uint64_t>(end - p) * 8) return fallback;
    auto* values = static_cast<uint8_t*>(calloc(static_cast<size_t>(bytes) + 128, 1));
    if (!values) return fallback;
    const int t = type & 0xFF;
    if (steps) {
        if (end - p < 3) {
            free(values);
            return fallback;
        }
        const size_t total = static_cast<size_t>(p[0] | p[1] << 8);
        const int runs = p[2];
        const uint8_t* limit = p + total;
        if (total < 3 || total > static_cast<size_t>(end - p)) {
            free(values);
            return fallback;
        }
        const uint8_t* q = p + 3;
        uint64_t filled = 0;
        const uint64_t unit = static_cast<uint64_t>(TimeUnit(t));
        for (int r = 0; r < runs; ++r) {
            int64_t start = 0, step = 0;
            uint32_t repeats = 0;
            int a = zsql::DecodeInt64Var(q, limit, &start);
            int b = a ? zsql::DecodeInt64Var(q + a, limit, &step) : 0;
            int c = b ? zsql::DecodeUIntVar(q + a + b, limit, &repeats) : 0;
            if (!c || filled + 1 + repeats > count) {
                free(values);
                return fallback;
            }
            q += a + b + c;
            uint64_t v = static_cast<uint64_t>(start);
            StoreFieldBits(values + filled * width, v, static_cast<int>(width));
            ++filled;
            for (uint32_t k = 0; k < repeats; ++k, ++filled) {
                v = (v & ~kMask48) | ((v + static_cast<uint64_t>(step) * unit) & kMask48);
                StoreFieldBits(values + filled * width, v, static_cast<int>(width));
            }
        }
        p = limit;
    } else {
        const int bm = BitmapBytes(static_cast<int>(count));
        if (end - p < bm) {
            free(values);
            return fallback;
        }
        const uint8_t* bitmap = p;
        p += bm;
        int shortcut = static_cast<int>(count);
        const uint8_t* zero = ZeroBytes(width);
        for (uint32_t j = 0; j < count; ++j) {
            uint8_t* value = values + static_cast<size_t>(j) * width;
            int k = DeCompressCellByInc(value, j ? value - width : zero, p, end, bitmap, static_cast<int>(j),
                                        bm * 8, &shortcut, t, static_cast<int>(width), kCodecExactPrices, 1,
                                        true);
            if (k < 0) {
                free(values);
                return fallback;
            }
            p += k;
        }
    }
    series->values = values;
    series->count = count;
    series->width = width;
    series->type = type;
    series->extra1 = extra1;
    series->extra2 = extra2;
    series->option = option;
    return static_cast<int>(p - in);
}

// ---------------------------------------------------------------------------------------------------
// Plain record form

namespace {
int PrefixBytes(int record_size) {
    return record_size < 256 ? 1 : (record_size < 65536 ? 2 : 0);
}
}  // namespace

int EncodeRecord2Net(const RecordDesInfo* description, const uint8_t* record, uint8_t* out,
                     uint32_t options) {
    if (!description) return kCodecFailed;
    const int prefix = PrefixBytes(description->record_size);
    int p = prefix;
    int32_t last17 = 0;
    int64_t last18 = 0;
    for (int i = 0; i < description->field_num; ++i) {
        const TableFieldBaseInfo& f = description->fields[i];
        const int t = FieldTypeCode(f.type);
        const uint8_t* value = record + f.offset;
        switch (t) {
            case 1:
                p += zsql::EncodeIntVar(
                    out + p,
                    static_cast<int32_t>(static_cast<uint32_t>(LoadValue(value, t, f.width)) - 20000101u));
                break;
            case 2:
            case 3:
            case 4:
            case 6:
            case 7: {
                uint64_t v = static_cast<uint64_t>(LoadValue(value, t, f.width));
                p += zsql::EncodeTimeDelta(out + p, static_cast<int64_t>((v & kMask48) / TimeUnit(t)), 1,
                                     static_cast<uint16_t>(v >> 48));
                break;
            }
            case 8:
            case 9:
            case 39:
            case 44:
            case 66:
            case 146:
            case 65:
                p += zsql::EncodeInt64Var(out + p, LoadValue(value, t, f.width));
                break;
            case 17: {
                int32_t v = static_cast<int32_t>(LoadValue(value, t, f.width));
                p += zsql::PutScaledInt(
                    out + p, static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(last17)));
                last17 = v;
                break;
            }
            case 18: {
                int64_t v = LoadValue(value, t, f.width);
                p += zsql::EncodeDecimal64(out + p, WrapSub(v, last18));
                last18 = v;
                break;
            }
            case 33:
            case 34:
            case 81:
                if (f.width >= 1) out[p++] = value[0];
                break;
            case 35:
            case 37:
                p += zsql::EncodeIntVar(out + p, static_cast<int32_t>(LoadValue(value, t, f.width)));
                break;
            case 36:
            case 38:
                p += zsql::EncodeUIntVar(out + p, static_cast<uint32_t>(LoadValue(value, t, f.width)));
                break;
            case 40:
            case 45:
                p += zsql::EncodeUInt64Var(out + p, static_cast<uint64_t>(LoadValue(value, t, f.width)));
                break;
            case 42:
                p += zsql::EncodeScaledInt(out + p, static_cast<int32_t>(LoadValue(value, t, f.width)));
                break;
            case 43:
                p += zsql::EncodeScaledUInt(out + p, static_cast<uint32_t>(LoadValue(value, t, f.width)));
                break;
            case 82:
                if (f.width == 1)
                    out[p++] = value[0];
                else
                    p += zsql::EncodeTrimmedText(out + p, reinterpret_cast<const char*>(value),
                                           static_cast<size_t>(f.width));
                break;
            case 83:
                p += zsql::EncodeTrimmedTextZ(out + p, reinterpret_cast<const char*>(value),
                                        static_cast<size_t>(f.width));
                break;
            default:
                if (IsCarriedVarFieldType(t)) {
                    const VFieldDef v = LoadVField(value);
                    p += (options & kCodecPointerMode) ? EncodeVFieldPointer(&v, out + p)
                                                       : EncodeVField2Net(&v, nullptr, out + p);
                }
                break;
        }
    }
    if (description->flag_size > 0) {
        memcpy(out + p, record + description->flag_offset, static_cast<size_t>(description->flag_size));
        p += description->flag_size;
    }
    if ((prefix == 1 && p > 0xFF) || (prefix == 2 && p > 0xFFFF)) return kCodecFailed;
    if (prefix >= 1) out[0] = static_cast<uint8_t>(p);
    if (prefix == 2) out[1] = static_cast<uint8_t>(p >> 8);
    return p;
}

int DecodeRecord2Net(const RecordDesInfo* description, uint8_t* target, const uint8_t* in, const uint8_t* end,
                     uint32_t options) {
    if (!description) return kCodecNoDescription;
    const int prefix = PrefixBytes(description->record_size);
    if (!in || end - in < prefix) return kCodecFailed;
    size_t total = 0;
    if (prefix == 1) total = in[0];
    if (prefix == 2) total = static_cast<size_t>(in[0] | in[1] << 8);
    if (prefix) {
        if (total < static_cast<size_t>(prefix) || total > static_cast<size_t>(end - in)) return kCodecFailed;
        end = in + total;
    }
    const uint8_t* p = in + prefix;
    int32_t last17 = 0;
    int64_t last18 = 0;
    int i = 0;
    bool failed = false;
    for (; i < description->field_num && p < end && !failed; ++i) {
        const TableFieldBaseInfo& f = description->fields[i];
        const int t = FieldTypeCode(f.type);
        uint8_t* value = target + f.offset;
        int n = -1;  // -1: the field has no bytes; 0: it is cut short
        switch (t) {
            case 1: {
                int32_t d = 0;
                if ((n = zsql::DecodeIntVar(p, end, &d)))
                    StoreValue(value, 20000101u + static_cast<uint32_t>(d), t, f.width);
                break;
            }
            case 2:
            case 3:
            case 4:
            case 6:
            case 7: {
                int64_t units = 0;
                int has_tag = 0;
                uint16_t tag = 0;
                if ((n = zsql::DecodeTimeDelta(p, end, &units, &has_tag, &tag))) {
                    uint64_t ms = static_cast<uint64_t>(units) * static_cast<uint64_t>(TimeUnit(t)) & kMask48;
                    StoreValue(value, static_cast<int64_t>(ms | static_cast<uint64_t>(tag) << 48), t,
                               f.width);
                }
                break;
            }
            case 8:
            case 9:
            case 39:
            case 44:
            case 66:
            case 146:
            case 65: {
                int64_t v = 0;
                if ((n = zsql::DecodeInt64Var(p, end, &v))) StoreValue(value, v, t, f.width);
                break;
            }
            case 17: {
                int32_t d = 0;
                if ((n = zsql::GetScaledInt(p, end, &d))) {
                    last17 = static_cast<int32_t>(static_cast<uint32_t>(last17) + static_cast<uint32_t>(d));
                    StoreValue(value, last17, t, f.width);
                }
                break;
            }
            case 18: {
                int64_t d = 0;
                if ((n = zsql::DecodeDecimal64(p, end, &d))) {
                    last18 = WrapAdd(last18, d);
                    StoreValue(value, last18, t, f.width);
                }
                break;
            }
            case 33:
            case 34:
            case 81:
                if (f.width >= 1) value[0] = *p;
                n = f.width >= 1 ? 1 : -1;
                break;
            case 35:
            case 37: {
                int32_t v = 0;
                if ((n = zsql::DecodeIntVar(p, end, &v))) StoreValue(value, v, t, f.width);
                break;
            }
            case 36:
            case 38: {
                uint32_t v = 0;
                if ((n = zsql::DecodeUIntVar(p, end, &v))) StoreValue(value, v, t, f.width);
                break;
            }
            case 40:
            case 45: {
                uint64_t v = 0;
                if ((n = zsql::DecodeUInt64Var(p, end, &v)))
                    StoreValue(value, static_cast<int64_t>(v), t, f.width);
                break;
            }
            case 42: {
                int32_t v = 0;
                if ((n = zsql::DecodeScaledInt(p, end, &v))) StoreValue(value, v, t, f.width);
                break;
            }
            case 43: {
                uint32_t v = 0;
                if ((n = zsql::DecodeScaledUInt(p, end, &v))) StoreValue(value, v, t, f.width);
                break;
            }
            case 82:
                if (f.width == 1) {
                    value[0] = *p;
                    n = 1;
                    break;
                }
                [[fallthrough]];
            case 83:
                n = zsql::DecodeFixedText(p, end, reinterpret_cast<char*>(value),
                                          static_cast<size_t>(f.width));
                break;
            default:
                if (IsCarriedVarFieldType(t)) {
                    VFieldDef v{};
                    n = (options & kCodecPointerMode) ? DecodeVFieldPointer(&v, p, end)
                                                      : DecodeVField2Net(&v, p, end);
                    StoreVField(value, v);
                    if (n < 0) n = 0;
                } else {
                    n = -1;  // carried by nothing: no bytes
                }
                break;
        }
        if (n == 0) failed = true;
        if (n > 0) p += n;
    }
    if (!failed && i == description->field_num && description->flag_size > 0 && p < end) {
        if (end - p < description->flag_size) {
            failed = true;
        } else {
            memcpy(target + description->flag_offset, p, static_cast<size_t>(description->flag_size));
            p += description->flag_size;
        }
    }
    if (failed) {
        if (!(options & kCodecPointerMode))
            for (int j = 0; j < i; ++j)
                if (IsVarFieldType(description->fields[j].type))
                    ReleaseVFieldAt(target + description->fields[j].offset);
        return kCodecFailed;
    }
    return prefix ? static_cast<int>(total) : static_cast<int>(p - in);
}

int EncodeRecords2Net(const RecordDesInfo* description, uint8_t* out, size_t capacity,
                      const uint8_t** records, int* count) {
    if (!description || !records || !count) return 0;
    const size_t size = static_cast<size_t>(description->record_size);
    const size_t bound = RecordEncodeBound(description, kCodecPointerMode) + 2;
    size_t written = 0;
    while (*count > 0 && capacity - written >= bound) {
        int n = EncodeRecord2Net(description, *records, out + written, kCodecPointerMode);
        if (n < 0) break;
        written += static_cast<size_t>(n);
        *records += size;
        --*count;
    }
    return static_cast<int>(written);
}

int DecodeRecords2Net(const RecordDesInfo* description, uint8_t* target, int count, int skip,
                      const uint8_t* in, size_t length) {
    if (!description) return kCodecNoDescription;
    const size_t size = static_cast<size_t>(description->record_size);
    const uint8_t* end = in + length;
    const uint8_t* p = in;
    int rows = 0;
    while (rows < count && p < end) {
        int n = DecodeRecord2Net(description, target + static_cast<size_t>(rows) * size, p, end,
                                 kCodecPointerMode);
        if (n <= 0) return kCodecFailed;
        p += n;
        if (skip > 0)
            --skip;
        else
            ++rows;
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------------
// Descriptions

size_t RecordEncodeBound(const RecordDesInfo* description, uint32_t options) {
    if (!description) return 0;
    const int fields = description->field_num;
    size_t bound = static_cast<size_t>(fields / 8 + 1);
    if (description->flag_size > 0)
        bound += static_cast<size_t>(
                     BitmapBytes(fields > description->flag_size ? fields : description->flag_size)) +
                 static_cast<size_t>(fields > description->flag_size ? fields : description->flag_size);
    for (int i = 0; i < fields; ++i) {
        const TableFieldBaseInfo& f = description->fields[i];
        const int t = FieldTypeCode(f.type);
        if (IsVarFieldType(t))
            bound += (options & kCodecPointerMode) ? 14 : 6;
        else if (t == kFieldThumbnail)
            bound += ThumbnailBound(f);
        else
            bound += CellBound(t, f.width);
    }
    return bound;
}

bool RecordDesIsValid(const RecordDesInfo* d) {
    if (!d || d->field_num < 0 || d->record_size < 0 || (d->field_num > 0 && !d->fields)) return false;
    if (d->flag_size < 0 ||
        (d->flag_size > 0 &&
         (d->flag_offset < 0 || static_cast<int64_t>(d->flag_offset) + d->flag_size > d->record_size)))
        return false;
    for (int i = 0; i < d->field_num; ++i) {
        const TableFieldBaseInfo& f = d->fields[i];
        if (f.offset < 0 || f.width < 0 || static_cast<int64_t>(f.offset) + f.width > d->record_size)
            return false;
        if (f.has_flag && f.flag_offset >= static_cast<uint32_t>(d->record_size)) return false;
        if (IsVarFieldType(f.type) && f.width < static_cast<int>(sizeof(VFieldDef))) return false;
        if (FieldTypeCode(f.type) == kFieldThumbnail && ThumbnailPointWidth(f) > 0 &&
            ThumbnailPointType(f) == kFieldThumbnail)
            return false;
    }
    return true;
}

}  // namespace tables
