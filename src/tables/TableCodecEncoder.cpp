// Record encoder with the field types resolved once (RecordEncoder in TableCodec.h).
// Sections: field kinds; integer cells; text cells (word-at-a-time scans, masks); the plan; the record loop.
#include "tables/TableCodecHelpers.h"

namespace tables {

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
    auto stop = [](uint64_t x, uint64_t y) {
        return (~ZeroByteMarks(x ^ y) & 0x8080808080808080ull) | ZeroByteMarks(x);
    };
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
    while (suffix < 3 && suffix < n - prefix && suffix < k_old &&
           value[n - 1 - suffix] == old[k_old - 1 - suffix])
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
[[gnu::always_inline]] inline int EncodeTextCell(const uint8_t* value, const uint8_t* old, uint8_t* out,
                                                 uint8_t* bitmap, int bit, bool has_shortcut, int* shortcut,
                                                 bool text, int width) {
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
                p +=
                    EncodeTextCell(value, ov == zeros ? ZeroBytes(static_cast<size_t>(f.width)) : ov, out + p,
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

}  // namespace tables
