// Internal to AnswerPieces.cpp and AnswerBuilder.cpp: byte writers, record comparison and bounds.
#pragma once

#include "tables/AnswerBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "tables/LocalCacheRecords.h"
#include "tables/TableCodec.h"
#include "tables/VarBytes.h"
#include "zsql/codec.h"

namespace tables {

namespace {

inline void PutByte(AnswerBytes* out, uint8_t b) {
    out->push_back(b);
}
inline void PutBytes(AnswerBytes* out, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), p, p + n);
}
inline void PutText(AnswerBytes* out, const std::string& text) {
    PutUIntVar(out, static_cast<uint32_t>(text.size()));
    PutBytes(out, text.data(), text.size());
}
// A name may fill its whole array without a terminator, so the search stops at the array's size.
inline size_t NameLength(const TableFieldBaseInfo& f) {
    return strnlen(f.name, sizeof f.name);
}
// Subtracts in 64 bits and clamps to the int32 range instead of wrapping: 5000000000 against 0
// gives 2147483647.
inline int32_t Delta(int64_t now, int64_t before) {
    int64_t d = now - before;
    return d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : static_cast<int32_t>(d));
}

// Goes field by field, not with one memcmp, because variable-length fields hold pointers: the same
// text at two addresses is equal, and bytes outside the fields and their flags don't count.
inline bool RecordsEqual(const RecordDesInfo& des, const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < des.field_num; ++i) {
        const TableFieldBaseInfo& f = des.fields[i];
        if (IsVarFieldType(f.type)) {
            VFieldDef x = LoadVField(a + f.offset), y = LoadVField(b + f.offset);
            // A null pointer counts as length 0, so null and empty values match and memcmp isn't
            // reached for them.
            uint32_t lx = x.data ? x.len : 0, ly = y.data ? y.len : 0;
            if (lx != ly || (lx && memcmp(x.data, y.data, lx) != 0)) return false;
        } else if (memcmp(a + f.offset, b + f.offset, static_cast<size_t>(f.width)) != 0) {
            return false;
        }
        if (f.has_flag && a[f.flag_offset] != b[f.flag_offset]) return false;
    }
    return true;
}

// Order matters, and of `partial` only bit 0 takes part: 1 and 3 match, 0 and 1 differ.
inline bool SameDates(const std::vector<DateInfo>& a, const std::vector<DateInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].date != b[i].date || a[i].data_ver != b[i].data_ver || a[i].first_row != b[i].first_row ||
            (a[i].partial & 1) != (b[i].partial & 1))
            return false;
    return true;
}

// Looks at the raw bytes, so an empty variable-length value with a non-null data pointer still
// makes the record non-zero.
inline bool RecordIsZero(const RecordDesInfo& des, const uint8_t* record) {
    for (int i = 0; i < des.record_size; ++i)
        if (record[i]) return false;
    return true;
}

// Bytes a record by increments may take.
inline size_t RecordBound(const RecordDesInfo& des, const uint8_t* record, uint32_t options) {
    size_t bound = RecordEncodeBound(&des, options) + 16;
    if (des.has_vfields)
        for (int i = 0; i < des.field_num; ++i)
            if (IsVarFieldType(des.fields[i].type)) {
                // The length of these values differs per record, so each adds its own length plus
                // 16: 100 bytes add 116, a null value 16.
                VFieldDef v = LoadVField(record + des.fields[i].offset);
                bound += (v.data ? v.len : 0) + 16;
            }
    return bound;
}

// A copy of the record whose long variable-length values point to LZ4 blocks; freed by the destructor.
class Lz4Record {
  public:
    // Packs each eligible value into its own block and points the copied record at it. The copy is
    // shallow: untouched values still point to the source's data, which must stay alive while the
    // copy is used.
    Lz4Record(const RecordDesInfo& des, const uint8_t* record, uint32_t min_bytes) {
        if (!min_bytes || !des.has_vfields) return;
        for (int i = 0; i < des.field_num; ++i) {
            const TableFieldBaseInfo& f = des.fields[i];
            if (!IsCarriedVarFieldType(f.type)) continue;
            VFieldDef v = LoadVField(record + f.offset);
            // Not-owned and chained values stay as they are; `min_bytes` is at least 1 here, so
            // empty values are skipped too.
            if (!v.data || v.len < min_bytes || (v.storage & (kVFieldNotOwned | kVFieldChain))) continue;
            uint32_t size = 0;
            uint8_t* block = CompressDataLz4(v.data, v.len, &size);
            if (!block) continue;
            // Made only once a block exists, so with nothing to pack get() hands back the record
            // passed to it.
            if (copy_.empty()) copy_.assign(record, record + des.record_size);
            VFieldDef packed{};
            packed.data = block;
            packed.len = size;
            packed.tag = v.tag;
            packed.wire_flags = kVFieldWireLz4;
            StoreVField(copy_.data() + f.offset, packed);
            blocks_.push_back(block);
        }
    }
    // The packed record points to these blocks, so encoding must be finished before the object
    // goes.
    ~Lz4Record() {
        for (uint8_t* b : blocks_) free(b);
    }
    const uint8_t* get(const uint8_t* record) const { return copy_.empty() ? record : copy_.data(); }

  private:
    std::vector<uint8_t> copy_;
    std::vector<uint8_t*> blocks_;
};

// Writes a field as its difference from `last`, which then becomes this field, so the reader must
// follow the same order from the same starting value. The low three head bits carry a name length
// of 1 to 7; 0 means the name brings its own length. A three-letter name with a new type and width
// gives 0x80 + 0x20 + 3 = 0xA3.
inline void AppendMetaEntry(AnswerBytes* out, const TableFieldBaseInfo& f, TableFieldBaseInfo* last) {
    const size_t name_length = NameLength(f);
    uint8_t head = 0;
    if (name_length >= 1 && name_length <= 7) head |= static_cast<uint8_t>(name_length);
    if (f.type != last->type) head |= 0x80;
    if (f.type_param != last->type_param) head |= 0x40;
    if (f.width != last->width) head |= 0x20;
    if (f.format != last->format) head |= 0x10;
    PutByte(out, head);
    if (head & 7)
        PutBytes(out, f.name, name_length);
    else
        PutText(out, std::string(f.name, name_length));
    if (head & 0x80) PutIntVar(out, f.type);
    if (head & 0x40) PutIntVar(out, f.type_param);
    if (head & 0x20) PutIntVar(out, f.width);
    if (head & 0x10) PutIntVar(out, f.format);
    PutByte(out, f.has_flag);  // the whole byte: bits above 1 are the field's display flags
    *last = f;
}

// Offsets don't take part, so a field that only moved within the record still counts as the same;
// `has_flag` is compared as a whole byte, display flags included.
inline bool SameFieldDefinition(const TableFieldBaseInfo& a, const TableFieldBaseInfo& b) {
    return NameLength(a) == NameLength(b) && memcmp(a.name, b.name, NameLength(a)) == 0 && a.type == b.type &&
           a.type_param == b.type_param && a.width == b.width && a.format == b.format &&
           a.has_flag == b.has_flag;
}

inline bool SameValues(const AnswerDscValues& a, const AnswerDscValues& b) {
    return a.type == b.type && a.width == b.width && a.count == b.count && a.values == b.values &&
           a.date == b.date && a.attr == b.attr;
}
inline bool SameLists(const std::vector<AnswerDscValues>& a, const std::vector<AnswerDscValues>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameValues(a[i], b[i])) return false;
    return true;
}

inline bool IsVarColumnAnswerBuilder(const AnswerColumn& c) {
    return IsVarFieldType(c.type);
}
inline uint32_t ColumnRows(const AnswerColumn& c) {
    if (IsVarColumnAnswerBuilder(c)) return static_cast<uint32_t>(c.var_values.size());
    // Whole rows only: 10 bytes at width 4 are 2 rows, and a width of 0 or less gives 0 without
    // dividing.
    return c.width > 0 ? static_cast<uint32_t>(c.values.size() / static_cast<size_t>(c.width)) : 0;
}
// Row a of x equals row b of y.
inline bool SameColumnRow(const AnswerColumn& x, uint32_t a, const AnswerColumn& y, uint32_t b) {
    // The type and width of x are used for both sides, so the definitions must already match. A
    // row past the stored values equals nothing, not even another missing row, while a missing
    // flag reads as 0.
    if (IsVarColumnAnswerBuilder(x)) {
        if (a >= x.var_values.size() || b >= y.var_values.size() || x.var_values[a] != y.var_values[b])
            return false;
    } else {
        const size_t w = static_cast<size_t>(x.width);
        if ((a + 1) * w > x.values.size() || (b + 1) * w > y.values.size() ||
            memcmp(x.values.data() + a * w, y.values.data() + b * w, w) != 0)
            return false;
    }
    if (x.has_flags) {
        uint8_t fa = a < x.flags.size() ? x.flags[a] : 0, fb = b < y.flags.size() ? y.flags[b] : 0;
        if (fa != fb) return false;
    }
    return true;
}
// Compares neither the values nor the multi-level header members.
inline bool SameColumnDefinition(const AnswerColumn& a, const AnswerColumn& b) {
    return a.name == b.name && a.type == b.type && a.width == b.width && a.has_flags == b.has_flags &&
           a.text == b.text;
}
// Rows [first, first + count) of x equal rows [other, other + count) of y.
inline bool SameColumnRows(const AnswerColumn& x, uint32_t first, const AnswerColumn& y, uint32_t other,
                           uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!SameColumnRow(x, first + i, y, other + i)) return false;
    return true;
}
// A column of the given rows of `c`, in order.
inline AnswerColumn PickRows(const AnswerColumn& c, const std::vector<uint32_t>& rows) {
    // Gives one output row per listed index, so a repeated index repeats its row. An index past
    // the data yields an empty string or `width` zero bytes, which keeps later rows in their
    // places. Header text and levels stay at their defaults.
    AnswerColumn r;
    r.name = c.name;
    r.type = c.type;
    r.width = c.width;
    r.has_flags = c.has_flags;
    const size_t w = static_cast<size_t>(c.width);
    for (uint32_t i : rows) {
        if (IsVarColumnAnswerBuilder(c))
            r.var_values.push_back(i < c.var_values.size() ? c.var_values[i] : std::string());
        else if ((i + 1) * w <= c.values.size())
            r.values.insert(r.values.end(), c.values.begin() + static_cast<ptrdiff_t>(i * w),
                            c.values.begin() + static_cast<ptrdiff_t>((i + 1) * w));
        else
            r.values.insert(r.values.end(), w, 0);
        if (c.has_flags) r.flags.push_back(i < c.flags.size() ? c.flags[i] : 0);
    }
    return r;
}

}  // namespace

}  // namespace tables
