// Wire codecs of table records (see TableCodec.h): each record travels as its difference from the one
// before it; every decoder takes an end pointer and answers -1 for corrupt input. The codecs are split
// by what they carry: this file (cells, flags, thumbnails, variable-length values), TableCodecRecord.cpp
// (one record by its description), TableCodecDecoder.cpp and TableCodecEncoder.cpp (records with the
// field types resolved once), TableCodecColumns.cpp (batches, columns, value series, plain record form,
// descriptions); TableCodecHelpers.h holds what they share.
// Sections: rounding; cell codec; flags; thumbnails; variable-length values.
#include "tables/TableCodecHelpers.h"

namespace tables {

// Returns v counted in steps of kDivisor[p], not scaled back; the price cell codec multiplies by
// the divisor again to get a value. A p outside 1 to 10 counts as 1. The half step is added to the
// remainder rather than to v, so a v near the int64 limits does not overflow before the division,
// and it takes the sign of v so that negative values round as the mirror image of positive ones.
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
    // Bits of the bitmap from *shortcut up to bit_count are spare and give some cells a second
    // bit. Encoder and decoder must advance the index at the same cells, or the cells after them
    // read the wrong spare bit.
    const bool has_shortcut = *shortcut < bit_count;
    if (!old) old = ZeroBytes(static_cast<size_t>(width > 0 ? width : 0));

    if (t == kFieldDate) {
        // Subtracting as unsigned lets the difference wrap instead of overflowing; the decoder
        // adds it back the same way.
        int32_t d = static_cast<int32_t>(static_cast<uint32_t>(LoadValue(value, t, width)) -
                                         static_cast<uint32_t>(LoadValue(old, t, width)));
        // The two bits make four cases: neither is no change, the spare bit alone is +1, the cell
        // bit alone is +3, and both announce a written difference. A date cell uses up its spare
        // bit even when unchanged.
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
        // Without a spare bit the cell bit can only say that a difference follows, so +1 and +3
        // are written out as well.
        if (d == 0) return 0;
        BitmapSet(bitmap, bit);
        return zsql::EncodeIntVar(out, d);
    }
    if (IsTimeType(t)) {
        uint64_t nv = static_cast<uint64_t>(LoadValue(value, t, width));
        uint64_t ov = static_cast<uint64_t>(LoadValue(old, t, width));
        int64_t u = TimeUnit(t);
        // The low 48 bits hold the time and the high 16 a tag. Both times are cut to whole units
        // before subtracting, so a change within one unit is not sent: with a unit of 1000, 5200
        // to 5900 gives k = 0 and the decoder keeps 5200.
        int64_t k = static_cast<int64_t>((nv & kMask48) / u) - static_cast<int64_t>((ov & kMask48) / u);
        uint16_t tag = static_cast<uint16_t>(nv >> 48);
        bool tag_differs = tag != static_cast<uint16_t>(ov >> 48);
        if (has_shortcut) {
            int sb = (*shortcut)++;
            // The forms without bytes have no room for a tag, so a changed tag takes the written
            // form even when k is 0, 1 or 3.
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
            // Both sides are rounded before subtracting, so the difference is a whole number of
            // steps. Without delta the rounded value itself is sent and the old one plays no part.
            absolute = RoundToPrecision(nv, p);
            v = delta ? WrapSub(absolute, RoundToPrecision(ov, p)) : absolute;
        } else {
            absolute = nv;
            v = WrapSub(nv, ov);
        }
        // Narrow types work modulo 2^32: the difference is cut to 32 bits here, and the decoder
        // cuts its sum in the same way.
        if (!wide) {
            v = static_cast<int32_t>(v);
            absolute = static_cast<int32_t>(absolute);
        }
        // In rounded form without delta, v is the value itself, so a value that rounds to 0 leaves
        // the bit clear; the decoder then stores 0, not the previous value.
        changed = (options & kCodecRoundIntegers) ? v != 0 : nv != ov;
        if (!changed) return 0;
        BitmapSet(bitmap, bit);
        // Unlike dates and times, these types use up a spare bit only when the cell changed. The
        // decoder returns before touching the index for an unchanged cell, so this must stay after
        // the test above.
        if (has_shortcut) {
            int sb = (*shortcut)++;
            bool smaller;
            // Picks the cheaper of value and difference: for type 37 unrounded, 1000000 to 5 has
            // the difference -999995, so the spare bit is set and 5 is sent. Types from 42 on use
            // the scaled encoders and are compared by their stripped forms instead.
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
        // A higher precision code means a smaller divisor index, so the code is turned round here:
        // code 1 rounds by kDivisor[9], code 9 by kDivisor[1].
        int q = 10 - p;
        int64_t nr = RoundToPrecision(LoadValue(value, t, width), q);
        int64_t w = delta ? WrapSub(nr, RoundToPrecision(LoadValue(old, t, width), q)) : nr;
        // Scales the steps back to full price units, so the decoder can add w directly without
        // rounding anything itself.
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
            // One-byte types travel as the new byte itself, not as a difference.
            if (width < 1 || value[0] == old[0]) return 0;
            BitmapSet(bitmap, bit);
            out[0] = value[0];
            return 1;
        case 35:
        case 36: {
            // The difference is cut to 16 bits and may wrap: 32767 to -32768 is sent as 1, and
            // adding 1 in a two-byte cell gives -32768 again.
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
            // Leaves the bit clear and writes nothing. Variable-length values and thumbnails also
            // end here, as they have codecs of their own.
            return 0;
    }
}

// Mirror of CompressCellByInc: it must test the types in the same order and take spare bits at the
// same points. Returns the bytes read, which is 0 for a change carried by bits alone, so 0 does
// not mean unchanged.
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
        // The && keeps the index still when no spare bit is left, as the encoder does.
        bool sb = has_shortcut && BitmapGet(bitmap, (*shortcut)++);
        // A set cell bit means a written difference if the spare bit is set too or there is none;
        // with a clear spare bit it stands for +3.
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
        // k units are added to the full old time, so its part below one unit carries over. The
        // mask keeps a carry, or the borrow of a negative k, out of the tag.
        uint64_t ms = (ov + static_cast<uint64_t>(k) * static_cast<uint64_t>(TimeUnit(t))) & kMask48;
        // Without a tag in the input the previous one stays.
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
            // A clear bit means zero in the rounded form without delta, because the encoder tested
            // the value and not a difference; otherwise it means the previous value.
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
            // The wire holds steps, so they are scaled back first. The sum lands on a rounded
            // value only if the previous value was one, as it is when it came from this decoder.
            int64_t scaled = WrapMul(v, kDivisor[p]);
            result = sb || !delta ? scaled : WrapAdd(ov, scaled);
        } else {
            // A set spare bit says the encoder sent the value itself because that was shorter than
            // the difference.
            result = sb ? v : WrapAdd(ov, v);
        }
        // Drops what a wrapped sum carried beyond 32 bits, matching the encoder's cut difference.
        if (!wide) result = static_cast<int64_t>(static_cast<uint32_t>(result));
        StoreValue(target, result, t, width);
        return n;
    }
    if (t == kFieldPrice && !(options & kCodecExactPrices)) {
        int64_t ov = LoadValue(old, t, width);
        if (!changed) {
            // Same rule as for rounded integers: without delta a clear bit means the price rounded
            // to zero.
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
    // The old value is loaded before anything is stored, since old may be the target itself.
    int64_t ov = LoadValue(old, t, width);
    switch (t) {
        case 33:
        case 34:
        case 81:
            // These bytes are read directly, without a decoder that checks the end, so the check
            // has to stand here.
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

// *out receives the flag to send, cleaned if asked, even when the result is false. Both sides are
// cleaned first, so a change in dropped marks alone does not count as a difference.
bool FlagDiff(uint8_t value, uint8_t old, bool remove, uint8_t* out) {
    if (remove) {
        value = RemoveFlagEx(value);
        old = RemoveFlagEx(old);
    }
    *out = value;
    return value != old;
}

// Writes a bitmap and then each changed flag as its full new value. With 10 flags of which 0 and 9
// changed, the bitmap is 80 40 and two flag bytes follow, 4 bytes in all. When nothing changed it
// returns 0 although the cleared bitmap was written to out.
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

// Needs the whole bitmap even if no flag changed, so a caller must not pass it the empty result of
// CompressFlag. A failure part way leaves the target partly updated.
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
// Where the parts of a thumbnail block lie for one field and kind. A block holds the kind in byte
// 0, the point count in bytes 1 and 2, for the multi kind a head from byte 3, and the points from
// offset on.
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
    // Whole points that fit behind the offset: a width of 100, an offset of 4 and 4-byte points
    // give 24. It is 0 when the points would start at or past the end of the field.
    s.capacity = s.point_width > 0 && field.width > s.offset ? (field.width - s.offset) / s.point_width : 0;
    return s;
}
// The count is little-endian and signed, so the bytes FF FF read as -1, which the callers reject
// or clamp.
inline int16_t LoadCount(const uint8_t* block) {
    return static_cast<int16_t>(block[1] | block[2] << 8);
}
// Used for the previous block's count, which may come from another kind or be out of range, so
// that no point is read beyond the field.
inline int ClampCount(int count, int capacity) {
    return count < 0 ? 0 : (count > capacity ? capacity : count);
}
}  // namespace

// Writes one bit per series and then both bytes of each changed pair. The series count in head[0]
// is not sent; the decoder puts it back from the field. The bitmap is written even when all pairs
// are equal.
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
    // Three bytes are the least that hold the kind and the count.
    if (width < 3) return 0;
    if (!old) old = ZeroBytes(static_cast<size_t>(width));
    // Compares the full width, so a difference behind the last point also makes the block travel,
    // though those bytes are not sent and the decoder zeroes them.
    if (memcmp(block, old, static_cast<size_t>(width)) == 0) return 0;
    const uint8_t kind = block[0];
    const ThumbnailShape s = ShapeOf(field, kind);
    const int count = LoadCount(block);
    const int old_count = LoadCount(old);
    if (count < 0 || count > s.capacity || s.offset > width) return 0;
    if (s.has_head) {
        if (block[3] != s.series) return 0;
        // Byte 3 of the previous block is a series count only if that block was of the multi kind;
        // otherwise 0 stands for no earlier head. Two heads with different series counts are not
        // compared pair by pair.
        uint8_t old_series = old[0] == kThumbnailMultiKind ? old[3] : 0;
        if (old_series != 0 && old_series != s.series) return 0;
    }
    // Set only after every check that can refuse the block, because a set bit promises the decoder
    // that bytes follow.
    BitmapSet(bitmap, bit);
    out[0] = kind;
    int p = 1 + zsql::EncodeInt16Var(out + 1, static_cast<int16_t>(count - old_count));
    if (s.has_head) p += CompressTnailHead(block + 3, old + 3, s.series, out + p);
    if (count == 0) return p;
    uint8_t* points_bitmap = out + p;
    int bm = BitmapBytes(count);
    memset(points_bitmap, 0, static_cast<size_t>(bm));
    p += bm;
    // The bits that fill up the last bitmap byte serve as spare bits for the points: 10 points
    // take 2 bytes, so bits 10 to 15 are free for six of them, while 8 points leave none.
    int shortcut = count;
    const int old_points = ClampCount(old_count, s.capacity);
    const uint8_t* zero = ZeroBytes(static_cast<size_t>(s.point_width));
    for (int j = 0; j < count; ++j) {
        const uint8_t* value = block + s.offset + j * s.point_width;
        // Points beyond the previous count are taken against zeros, so a grown line sends its new
        // points in full.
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
    // The target is zeroed before the points are decoded, so a previous block in the same place
    // must be copied first or every difference would be added to zero.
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
    // Checked before the target is touched. The count must also fit the signed 16 bits it is
    // stored in, or LoadCount would read it back as negative.
    if (count < 0 || count > s.capacity || count > 0x7FFF || s.offset > width) return kCodecFailed;
    // Zeroes the bytes the stream does not describe, such as those behind the last point. From
    // here on a failure leaves the target partly written.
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
        // Must pass the same options, precision and bit count as CompressTnail, since none of them
        // is in the stream.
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
    // If the bytes cannot be gathered, the length already written is replaced by 0, so the stream
    // stays readable and the value arrives empty.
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
    // The sum is formed in 64 bits so that a huge length cannot wrap past the check; the extra 1
    // is the flag byte. The upper limit keeps the returned byte count within an int.
    if (static_cast<uint64_t>(end - in - k) < uint64_t{len} + 1 || len > 0x7FFFFFF0u) return kCodecFailed;
    uint8_t flags = in[k];
    const uint8_t* bytes = in + k + 1;
    if (flags & kVFieldWireLz4) {
        uint32_t size = 0;
        uint8_t* inflated = DecompressDataLz4(bytes, len, &size);
        if (!inflated) return kCodecFailed;
        // A block that inflates to nothing counts as an empty value, so its buffer is freed here
        // instead of being handed to a value of length 0.
        if (size == 0) {
            free(inflated);
        } else {
            value->data = inflated;
            value->len = size;
        }
    } else {
        // One byte more than the length, for a closing 0 that len does not count.
        auto* copy = static_cast<uint8_t*>(malloc(static_cast<size_t>(len) + 1));
        if (!copy) return kCodecFailed;
        memcpy(copy, bytes, len);
        copy[len] = 0;
        value->data = copy;
        value->len = len;
    }
    // Counts the bytes used on the wire, so for an LZ4 value it is the packed length and not
    // value->len.
    return k + 1 + static_cast<int>(len);
}

// A value with tag 0 sends nothing and leaves the bit clear. That does not mean unchanged:
// DecodeVFieldByBit makes the target empty for a clear bit, so a value to be kept must be sent
// again.
int EncodeVFieldByBit(const VFieldDef* value, uint8_t* out, uint8_t* bitmap, int bit) {
    if (value->tag == 0) return 0;
    BitmapSet(bitmap, bit);
    return EncodeVField2Net(value, nullptr, out);
}

// Overwrites the target in both cases, so the caller must first release or hand on any data it
// still owns.
int DecodeVFieldByBit(VFieldDef* value, const uint8_t* in, const uint8_t* end, const uint8_t* bitmap,
                      int bit) {
    if (!BitmapGet(bitmap, bit)) {
        *value = VFieldDef{};
        return 0;
    }
    return DecodeVField2Net(value, in, end);
}

}  // namespace tables
