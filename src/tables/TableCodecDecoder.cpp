// Record decoder with the field types resolved once (RecordDecoder in TableCodec.h).
// Sections: the cursor and field kinds; typed cell decoding; the plan; the record loop.
#include "tables/TableCodecHelpers.h"

namespace tables {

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

}  // namespace tables
