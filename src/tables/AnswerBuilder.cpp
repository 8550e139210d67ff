// The encoding side of query answers (the data server and the tests): functions that append each
// piece of an answer record, and AnswerBuilder, which builds each answer as the difference from what
// the client holds.
// Sections: helpers (byte writers, record comparison and bounds); pieces (record heads, meta blocks,
// record batches, row maps, columns, group records, LZ4); AnswerBuilder (full, update, restart, row-map
// and series bodies); column tables; static answers (messages, no change, cache data).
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

void PutByte(AnswerBytes* out, uint8_t b) {
    out->push_back(b);
}
void PutBytes(AnswerBytes* out, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), p, p + n);
}
void PutText(AnswerBytes* out, const std::string& text) {
    PutUIntVar(out, static_cast<uint32_t>(text.size()));
    PutBytes(out, text.data(), text.size());
}
size_t NameLength(const TableFieldBaseInfo& f) {
    return strnlen(f.name, sizeof f.name);
}
int32_t Delta(int64_t now, int64_t before) {
    int64_t d = now - before;
    return d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : static_cast<int32_t>(d));
}

bool RecordsEqual(const RecordDesInfo& des, const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < des.field_num; ++i) {
        const TableFieldBaseInfo& f = des.fields[i];
        if (IsVarFieldType(f.type)) {
            VFieldDef x = LoadVField(a + f.offset), y = LoadVField(b + f.offset);
            uint32_t lx = x.data ? x.len : 0, ly = y.data ? y.len : 0;
            if (lx != ly || (lx && memcmp(x.data, y.data, lx) != 0)) return false;
        } else if (memcmp(a + f.offset, b + f.offset, static_cast<size_t>(f.width)) != 0) {
            return false;
        }
        if (f.has_flag && a[f.flag_offset] != b[f.flag_offset]) return false;
    }
    return true;
}

bool SameDates(const std::vector<DateInfo>& a, const std::vector<DateInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].date != b[i].date || a[i].data_ver != b[i].data_ver || a[i].first_row != b[i].first_row ||
            (a[i].partial & 1) != (b[i].partial & 1))
            return false;
    return true;
}

bool RecordIsZero(const RecordDesInfo& des, const uint8_t* record) {
    for (int i = 0; i < des.record_size; ++i)
        if (record[i]) return false;
    return true;
}

// Bytes a record by increments may take.
size_t RecordBound(const RecordDesInfo& des, const uint8_t* record, uint32_t options) {
    size_t bound = RecordEncodeBound(&des, options) + 16;
    if (des.has_vfields)
        for (int i = 0; i < des.field_num; ++i)
            if (IsVarFieldType(des.fields[i].type)) {
                VFieldDef v = LoadVField(record + des.fields[i].offset);
                bound += (v.data ? v.len : 0) + 16;
            }
    return bound;
}

// A copy of the record whose long variable-length values point to LZ4 blocks; freed by the destructor.
class Lz4Record {
  public:
    Lz4Record(const RecordDesInfo& des, const uint8_t* record, uint32_t min_bytes) {
        if (!min_bytes || !des.has_vfields) return;
        for (int i = 0; i < des.field_num; ++i) {
            const TableFieldBaseInfo& f = des.fields[i];
            if (!IsCarriedVarFieldType(f.type)) continue;
            VFieldDef v = LoadVField(record + f.offset);
            if (!v.data || v.len < min_bytes || (v.storage & (kVFieldNotOwned | kVFieldChain))) continue;
            uint32_t size = 0;
            uint8_t* block = CompressDataLz4(v.data, v.len, &size);
            if (!block) continue;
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
    ~Lz4Record() {
        for (uint8_t* b : blocks_) free(b);
    }
    const uint8_t* get(const uint8_t* record) const { return copy_.empty() ? record : copy_.data(); }

  private:
    std::vector<uint8_t> copy_;
    std::vector<uint8_t*> blocks_;
};

void AppendMetaEntry(AnswerBytes* out, const TableFieldBaseInfo& f, TableFieldBaseInfo* last) {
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

bool SameFieldDefinition(const TableFieldBaseInfo& a, const TableFieldBaseInfo& b) {
    return NameLength(a) == NameLength(b) && memcmp(a.name, b.name, NameLength(a)) == 0 && a.type == b.type &&
           a.type_param == b.type_param && a.width == b.width && a.format == b.format &&
           a.has_flag == b.has_flag;
}

bool SameValues(const AnswerDscValues& a, const AnswerDscValues& b) {
    return a.type == b.type && a.width == b.width && a.count == b.count && a.values == b.values &&
           a.date == b.date && a.attr == b.attr;
}
bool SameLists(const std::vector<AnswerDscValues>& a, const std::vector<AnswerDscValues>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameValues(a[i], b[i])) return false;
    return true;
}

bool IsVarColumnAnswerBuilder(const AnswerColumn& c) {
    return IsVarFieldType(c.type);
}
uint32_t ColumnRows(const AnswerColumn& c) {
    if (IsVarColumnAnswerBuilder(c)) return static_cast<uint32_t>(c.var_values.size());
    return c.width > 0 ? static_cast<uint32_t>(c.values.size() / static_cast<size_t>(c.width)) : 0;
}
// Row a of x equals row b of y.
bool SameColumnRow(const AnswerColumn& x, uint32_t a, const AnswerColumn& y, uint32_t b) {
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
bool SameColumnDefinition(const AnswerColumn& a, const AnswerColumn& b) {
    return a.name == b.name && a.type == b.type && a.width == b.width && a.has_flags == b.has_flags &&
           a.text == b.text;
}
// Rows [first, first + count) of x equal rows [other, other + count) of y.
bool SameColumnRows(const AnswerColumn& x, uint32_t first, const AnswerColumn& y, uint32_t other,
                    uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!SameColumnRow(x, first + i, y, other + i)) return false;
    return true;
}
// A column of the given rows of `c`, in order.
AnswerColumn PickRows(const AnswerColumn& c, const std::vector<uint32_t>& rows) {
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

// ---------------------------------------------------------------------------------------------------
// Pieces

void AppendRecordHead(AnswerBytes* out, uint16_t req_id, uint8_t kind) {
    uint8_t buf[8];
    PutBytes(out, buf, static_cast<size_t>(zsql::EncodeUInt16Var(buf, req_id)));
    PutByte(out, kind);
}

void AppendCachedRecordHead(AnswerBytes* out, uint16_t req_id, int8_t cache_type,
                            std::optional<int64_t> cache_version, uint8_t kind) {
    AppendRecordHead(out, req_id, ID_TB_MSG_CACHE_HEAD);
    PutByte(out, static_cast<uint8_t>(cache_type));
    PutByte(out, cache_version ? 0x80 : 0);
    if (cache_version) PutInt64Var(out, *cache_version);
    PutByte(out, kind);
}

void AppendDateEntries(AnswerBytes* out, const std::vector<DateInfo>& entries, bool send_versions) {
    const size_t n = entries.size();
    if (!n) return;
    const size_t bitmap_bytes = ((3 * n - 1) >> 3) + 1;
    std::vector<uint8_t> bitmap(bitmap_bytes + 1, 0);
    AnswerBytes values;
    int32_t date = 0, version = 0, row = 0;
    int32_t last_row_delta = 0;
    for (size_t i = 0; i < n; ++i) {
        const DateInfo& e = entries[i];
        const size_t b = 3 * i + 1;
        if (e.date != date) {
            BitmapSet(bitmap.data(), static_cast<int>(b));
            PutIntVar(&values, e.date - date);
            date = e.date;
        }
        if (send_versions && e.data_ver != version) {
            BitmapSet(bitmap.data(), static_cast<int>(b + 1));
            PutByte(&values, static_cast<uint8_t>(e.data_ver));
            version = e.data_ver;
        }
        const int32_t d = e.first_row - row;
        row = e.first_row;
        if (i + 1 == n && (3 * n) % 8 == 0) {
            // The last entry's third bit lies in the first byte after the bitmap: the decoder reads it
            // from the first value byte, so the delta can only travel when that bit happens to be set.
            last_row_delta = d;
            continue;
        }
        if (d != 0) {
            BitmapSet(bitmap.data(), static_cast<int>(b + 2));
            PutIntVar(&values, d);
        }
    }
    PutBytes(out, bitmap.data(), bitmap_bytes);
    PutBytes(out, values.data(), values.size());
    if ((3 * n) % 8 == 0 && !values.empty() && (values[0] & 0x80)) PutIntVar(out, last_row_delta);
}

void AppendAnswerHead(AnswerBytes* out, const AnswerHeadItems& h) {
    uint16_t present = 0;
    auto mark = [&present](int item) { present |= static_cast<uint16_t>(0x8000 >> item); };
    AnswerBytes items;
    if (h.window_records) mark(kHeadWindowRecords), PutIntVar(&items, *h.window_records);
    if (h.total_records) mark(kHeadTotalRecords), PutIntVar(&items, *h.total_records);
    if (h.begin_row) mark(kHeadBeginRow), PutIntVar(&items, *h.begin_row);
    if (h.end_row) mark(kHeadEndRow), PutIntVar(&items, *h.end_row);
    if (h.meta_length) mark(kHeadMetaLength), PutUIntVar(&items, *h.meta_length);
    if (h.content_type) mark(kHeadContentType), PutIntVar(&items, *h.content_type);
    if (h.fixed_key_path) mark(kHeadFixedKeyPath), PutText(&items, *h.fixed_key_path);
    if (h.fixed_rows) mark(kHeadFixedRows), PutIntVar(&items, *h.fixed_rows);
    if (h.round_integers) mark(kHeadRoundIntegers);
    if (h.fixed_key) mark(kHeadFixedKey), PutText(&items, *h.fixed_key);
    if (h.previous_key) mark(kHeadPreviousKey), PutText(&items, *h.previous_key);
    if (h.next_key) mark(kHeadNextKey), PutText(&items, *h.next_key);
    if (h.key_fixed) mark(kHeadKeyFixed);
    if (h.exact_prices) mark(kHeadExactPrices);
    if (h.columns) {
        mark(kHeadColumns);
        for (int32_t v : *h.columns) PutIntVar(&items, v);
    }
    if (h.data_ver) {
        mark(kHeadVersion);
        PutByte(&items, 0);
        PutIntVar(&items, *h.data_ver);
    } else if (h.date_table) {
        mark(kHeadVersion);
        PutByte(&items, 1);
        const AnswerDateTable& t = *h.date_table;
        PutByte(&items, t.flags);
        const bool keeps = (t.flags & 0x18) != 0;
        const uint32_t entries = static_cast<uint32_t>(t.entries.size());
        PutUIntVar(&items, keeps ? entries + t.keep : entries);
        if (keeps) PutUIntVar(&items, t.keep);
        AppendDateEntries(&items, t.entries, t.send_versions);
    }
    PutLE(out, present >> 8, 1);
    PutLE(out, present & 0xFF, 1);
    PutLE(out, 4 + items.size(), 2);
    PutBytes(out, items.data(), items.size());
}

void AppendMetaBlock(AnswerBytes* out, const std::string& table_name, int32_t table_kind,
                     const TableFieldBaseInfo* fields, int count, uint32_t flag_offset, uint32_t flag_size,
                     bool has_vfields) {
    PutText(out, table_name);
    PutIntVar(out, table_kind);
    PutIntVar(out, count);
    PutUIntVar(out, flag_offset);
    PutUIntVar(out, flag_size);
    PutByte(out, has_vfields ? 1 : 0);
    TableFieldBaseInfo last{};
    for (int i = 0; i < count; ++i) AppendMetaEntry(out, fields[i], &last);
}

void AppendMetaChangeBlock(AnswerBytes* out, const TableFieldBaseInfo* fields, int count,
                           uint32_t flag_offset, uint32_t flag_size, bool has_vfields,
                           const int16_t* references) {
    PutIntVar(out, count);
    PutUIntVar(out, flag_offset);
    PutUIntVar(out, flag_size);
    PutByte(out, has_vfields ? 1 : 0);
    std::vector<uint8_t> bitmap(static_cast<size_t>(count > 0 ? (count - 1) / 8 + 1 : 1), 0);
    for (int i = 0; i < count; ++i)
        if (references && references[i] >= 0) BitmapSet(bitmap.data(), i);
    PutBytes(out, bitmap.data(), bitmap.size());
    TableFieldBaseInfo last{};
    for (int i = 0; i < count; ++i) {
        if (references && references[i] >= 0)
            PutInt16Var(out, references[i]);
        else
            AppendMetaEntry(out, fields[i], &last);
    }
}

size_t BeginBlock(AnswerBytes* out, uint8_t kind) {
    const size_t mark = out->size();
    PutByte(out, kind);
    out->insert(out->end(), static_cast<size_t>(BlockLengthBytes(kind)), 0);
    return mark;
}

bool EndBlock(AnswerBytes* out, size_t mark) {
    const int n = BlockLengthBytes((*out)[mark]);
    const uint64_t length = out->size() - mark;
    if (n < 4 && length >> (8 * n)) return false;
    if (length > UINT32_MAX) return false;
    for (int i = 0; i < n; ++i)
        (*out)[mark + 1 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    return true;
}

namespace {

// The record's change into `to`, which has room for its bound: against `old` (its predecessor), or with a
// map against the old description's record `old`. A record equal to it is an empty change bitmap.
int CompressRecordOrEmpty(uint8_t* to, const RecordDesInfo& des, const uint8_t* record, const uint8_t* old,
                          const RecordDesInfo* old_des, const int16_t* map, uint32_t options) {
    int n = map ? CompressRecordByInc(record, nullptr, &des, old, old_des, map, to, options, nullptr, nullptr)
                : CompressRecordByInc(record, old, &des, nullptr, nullptr, nullptr, to, options, nullptr,
                                      nullptr);
    if (n > 0) return n;
    n = des.field_num / 8 + 1;
    memset(to, 0, static_cast<size_t>(n));
    return n;
}

}  // namespace

void AppendRecordByInc(AnswerBytes* out, const RecordDesInfo& des, const uint8_t* record, const uint8_t* old,
                       const RecordDesInfo* old_des, const int16_t* map, const AnswerEncoding& encoding) {
    Lz4Record packed(des, record, encoding.lz4_min_bytes);
    const uint8_t* source = packed.get(record);
    const size_t at = out->size();
    out->resize(at + RecordBound(des, source, encoding.codec_options));
    const int n =
        CompressRecordOrEmpty(out->data() + at, des, source, old, old_des, map, encoding.codec_options);
    out->resize(at + static_cast<size_t>(n));
}

namespace {

// The batch block of `count` records: record(i) is the i-th; send(record, before, room) writes its change
// where room(bound) points (after it made room for `bound` bytes) and returns its size, or -1 for a record
// equal to the one before (none before: all zeros), which sends nothing. The records are written straight
// into `out` behind a large block's head, which grows a step at a time (zeroed just before it is written,
// while in cache); a block that turns out small takes the short head and moves down two bytes.
template <typename Record, typename Send>
void AppendBatch(AnswerBytes* out, uint32_t count, Record record, Send send) {
    constexpr size_t kStep = 16 << 10;
    uint8_t head[10];
    const size_t counted = static_cast<size_t>(zsql::EncodeUIntVar(head, count));
    const size_t bitmap = static_cast<size_t>(BitmapBytes(static_cast<int>(count)));
    const size_t mark = out->size();
    const size_t wide = 1 + static_cast<size_t>(BlockLengthBytes(ID_SDBTB_NEW_MULTI_BIG));
    const size_t bits = mark + wide + counted;
    size_t at = bits + bitmap;
    out->resize(at + kStep);
    (*out)[mark] = ID_SDBTB_NEW_MULTI_BIG;
    std::memcpy(out->data() + mark + wide, head, counted);
    auto room = [&](size_t n) {
        if (at + n > out->size()) out->resize(std::max(at + n, out->size() + kStep));
        return out->data() + at;
    };
    const uint8_t* before = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = record(i);
        const int n = send(r, before, room);
        if (n >= 0) {
            BitmapSet(out->data() + bits, static_cast<int>(i));
            at += static_cast<size_t>(n);
        }
        before = r;
    }
    out->resize(at);
    const size_t narrow = 1 + static_cast<size_t>(BlockLengthBytes(ID_SDBTB_NEW_MULTI));
    const size_t body = at - mark - wide;
    if (body + narrow <= 0xFFFF) {
        (*out)[mark] = ID_SDBTB_NEW_MULTI;
        std::memmove(out->data() + mark + narrow, out->data() + mark + wide, body);
        out->resize(mark + narrow + body);
    }
    EndBlock(out, mark);
}

}  // namespace

void AppendRecordBatch(AnswerBytes* out, const RecordDesInfo& des, const uint8_t* rows, uint32_t count,
                       const AnswerEncoding& encoding) {
    const size_t size = static_cast<size_t>(des.record_size);
    auto record = [&](uint32_t i) { return rows + i * size; };
    auto equal = [&](const uint8_t* r, const uint8_t* before) {
        return before ? RecordsEqual(des, r, before) : RecordIsZero(des, r);
    };
    if (des.has_vfields) {
        // Variable-length values: each record bounded by its own values, long ones packed.
        AppendBatch(out, count, record, [&](const uint8_t* r, const uint8_t* before, auto room) {
            if (equal(r, before)) return -1;
            Lz4Record packed(des, r, encoding.lz4_min_bytes);
            const uint8_t* source = packed.get(r);
            return CompressRecordOrEmpty(room(RecordBound(des, source, encoding.codec_options)), des, source,
                                         before, nullptr, nullptr, encoding.codec_options);
        });
        return;
    }
    const RecordEncoder encoder(&des, encoding.codec_options);
    AppendBatch(out, count, record, [&](const uint8_t* r, const uint8_t* before, auto room) {
        return equal(r, before) ? -1 : encoder.Encode(r, before, room(encoder.Bound()));
    });
}

void AppendRecordBatch(AnswerBytes* out, const RecordEncoder& encoder, const uint8_t* const* records,
                       uint32_t count) {
    // Records read through pointers lie anywhere: each is asked for a few records ahead.
    constexpr uint32_t kAhead = 4;
    for (uint32_t i = 0; i < std::min(count, kAhead); ++i) encoder.Prefetch(records[i]);
    // Encoded first where equal records set no bit: one that sets a bit of its bitmap differs from the one
    // before, so only one that sets none is compared.
    const bool quiet = encoder.QuietWhenEqual();
    const size_t bitmap = static_cast<size_t>(encoder.description()->field_num / 8 + 1);
    AppendBatch(
        out, count,
        [&](uint32_t i) {
            if (i + kAhead < count) encoder.Prefetch(records[i + kAhead]);
            return records[i];
        },
        [&](const uint8_t* r, const uint8_t* before, auto room) {
            auto equal = [&] { return before ? encoder.Same(r, before) : encoder.Zero(r); };
            if (!quiet && equal()) return -1;
            uint8_t* at = room(encoder.Bound());
            const int n = encoder.Encode(r, before, at);
            if (!quiet || n < 0 || std::any_of(at, at + bitmap, [](uint8_t b) { return b != 0; })) return n;
            return equal() ? -1 : n;
        });
}

void AppendBinaryValue(AnswerBytes* out, int64_t key, const void* bytes, size_t length) {
    size_t mark = BeginBlock(out, ID_SDBTB_PICTURE);
    PutInt64Var(out, key);
    PutIntVar(out, static_cast<int32_t>(length));
    PutBytes(out, bytes, length);
    if (!EndBlock(out, mark)) out->resize(mark);  // too long for its block: not sent
}

void AppendClearBlock(AnswerBytes* out) {
    EndBlock(out, BeginBlock(out, ID_SDBTB_CLEAR));
}

void AppendNoFixedRowsBlock(AnswerBytes* out) {
    EndBlock(out, BeginBlock(out, ID_SDBTB_NO_FIXED_ROWS));
}

void AppendKeepRowsBlock(AnswerBytes* out, uint32_t start, int32_t count) {
    size_t mark = BeginBlock(out, ID_SDBTB_KEEP_ROWS);
    PutUIntVar(out, start);
    PutIntVar(out, count);
    EndBlock(out, mark);
}

void AppendCopyFixedBlock(AnswerBytes* out, uint32_t start, uint32_t count) {
    size_t mark = BeginBlock(out, ID_SDBTB_COPY_FIXED);
    PutUIntVar(out, start);
    PutUIntVar(out, count);
    EndBlock(out, mark);
}

namespace {
void AppendColumn(AnswerBytes* out, const RecordDesInfo& des, int field, const uint8_t* rows,
                  uint32_t row_count) {
    const TableFieldBaseInfo& f = des.fields[field];
    const size_t at = out->size();
    out->resize(at + static_cast<size_t>(BitmapBytes(static_cast<int>(row_count))) +
                row_count * (static_cast<size_t>(f.width) + 24) + 16);
    int n = CompressColumnByInc(rows, static_cast<int>(row_count), out->data() + at, des.record_size, f,
                                nullptr, nullptr);
    out->resize(at + static_cast<size_t>(n > 0 ? n : 0));
}
}  // namespace

void AppendSeriesColumnBlock(AnswerBytes* out, const RecordDesInfo& des, int field, const uint8_t* rows,
                             uint32_t row_count) {
    size_t mark = BeginBlock(out, ID_SDBTB_COLUMN_INC);
    PutInt16Var(out, static_cast<int16_t>(field));
    PutUIntVar(out, 0);
    AppendColumn(out, des, field, rows, row_count);
    EndBlock(out, mark);
}

void AppendFixedColumnBlock(AnswerBytes* out, const RecordDesInfo& des, int field, const uint8_t* rows,
                            uint32_t row_count) {
    size_t mark = BeginBlock(out, ID_SDBTB_COLUMN_INC);
    PutLE(out, static_cast<uint16_t>(field), 2);
    PutLE(out, row_count, 4);
    AppendColumn(out, des, field, rows, row_count);
    EndBlock(out, mark);
}

void AppendRowMapBlock(AnswerBytes* out, const std::vector<RowMapEntry>& rows) {
    size_t mark = BeginBlock(out, ID_SDBTB_ROW_MAP);
    const size_t n = rows.size();
    PutUIntVar(out, static_cast<uint32_t>(n));
    const size_t codes_at = out->size();
    out->insert(out->end(), (2 * n + 7) / 8, 0);
    for (size_t i = 0; i < n; ++i)
        (*out)[codes_at + i / 4] |= static_cast<uint8_t>((rows[i].code & 3) << (6 - 2 * (i % 4)));
    for (const RowMapEntry& r : rows) {
        if (r.code == kRowMoved || r.code == kRowMovedChanged) PutIntVar(out, r.move);
        if (r.code == kRowChanged || r.code == kRowMovedChanged)
            PutBytes(out, r.increments.data(), r.increments.size());
    }
    EndBlock(out, mark);
}

void AppendValueSeries(AnswerBytes* out, const AnswerDscValues& v) {
    std::vector<uint8_t> buf(ValueSeriesEncodeBound(v.count, v.width, v.type) + 32);
    std::vector<uint8_t> values(v.values);
    values.resize(static_cast<size_t>(v.count) * v.width + 8, 0);
    int n = CompressValueSeries(values.data(), v.count, v.width, v.type, static_cast<uint32_t>(v.date),
                                v.attr, v.attr ? kSeriesExtra2 : 0, buf.data());
    PutUIntVar(out, static_cast<uint32_t>(n));
    PutBytes(out, buf.data(), static_cast<size_t>(n));
}

void AppendDscDataBlock(AnswerBytes* out, const std::vector<AnswerDscEntry>& entries) {
    size_t mark = BeginBlock(out, ID_SDBTB_DSC_DATA);
    for (const AnswerDscEntry& e : entries) {
        PutByte(out, static_cast<uint8_t>((e.replace_list ? 0x01 : 0) | (e.one_more ? 0x02 : 0)));
        PutUIntVar(out, e.index);
        if (e.replace_list) {
            PutUIntVar(out, static_cast<uint32_t>(e.list.size()));
            for (const AnswerDscValues& v : e.list) AppendValueSeries(out, v);
        }
        if (e.one_more) AppendValueSeries(out, *e.one_more);
    }
    EndBlock(out, mark);
}

void AppendColFieldInfo(AnswerBytes* out, const AnswerColumn& c) {
    uint8_t presence = 0;
    if (!c.text.empty()) presence |= 0x04;
    if (c.has_flags) presence |= 0x02;
    if (c.has_levels) presence |= 0x40 | 0x20 | 0x10 | 0x08;
    PutByte(out, presence);
    PutByte(out, 0);
    PutText(out, c.name);
    PutIntVar(out, c.type);
    PutIntVar(out, c.width);
    if (c.has_levels) {
        // On the wire the parent column comes before the sub-item count.
        PutUIntVar(out, c.level);
        PutUIntVar(out, c.parent_col);
        PutUIntVar(out, c.sub_items);
        PutIntVar(out, c.expand);
    }
    if (presence & 0x04) PutText(out, c.text);
    if (presence & 0x02) PutByte(out, 1);
}

void AppendColumnValues(AnswerBytes* out, const AnswerColumn& c, uint32_t first, uint32_t count) {
    const int bm = BitmapBytes(static_cast<int>(count));
    const size_t at = out->size();
    out->insert(out->end(), static_cast<size_t>(bm), 0);
    if (c.type == kFieldStyleIndex) {
        int32_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t v = 0;
            const size_t o = static_cast<size_t>(first + i) * 4;
            if (o + 4 <= c.values.size()) memcpy(&v, c.values.data() + o, 4);
            if (v == sum) continue;
            BitmapSet(out->data() + at, static_cast<int>(i));
            PutIntVar(out, static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(sum)));
            sum = v;
        }
        return;
    }
    if (IsVarColumnAnswerBuilder(c)) {
        for (uint32_t i = 0; i < count; ++i) {
            const std::string& s = first + i < c.var_values.size() ? c.var_values[first + i] : std::string();
            if (s.empty()) continue;
            VFieldDef v{};
            v.data = reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()));
            v.len = static_cast<uint32_t>(s.size());
            v.tag = 1;
            std::vector<uint8_t> buf(s.size() + 16);
            int n = EncodeVFieldByBit(&v, buf.data(), out->data() + at, static_cast<int>(i));
            PutBytes(out, buf.data(), static_cast<size_t>(n));
        }
        return;
    }
    const size_t w = static_cast<size_t>(c.width);
    std::vector<uint8_t> zero(w, 0);
    int shortcut = static_cast<int>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t o = static_cast<size_t>(first + i) * w;
        const uint8_t* value = o + w <= c.values.size() ? c.values.data() + o : zero.data();
        const uint8_t* before = i && o <= c.values.size() ? c.values.data() + o - w : zero.data();
        uint8_t buf[512];
        std::vector<uint8_t> big;
        uint8_t* dst = buf;
        if (w + 16 > sizeof buf) {
            big.resize(w + 16);
            dst = big.data();
        }
        int n = CompressCellByInc(value, before, dst, out->data() + at, static_cast<int>(i), bm * 8,
                                  &shortcut, FieldTypeCode(c.type), c.width, kCodecExactPrices, 1, true);
        PutBytes(out, dst, static_cast<size_t>(n));
    }
}

void AppendColumnFlags(AnswerBytes* out, const AnswerColumn& c, uint32_t first, uint32_t count) {
    const size_t at = out->size();
    out->insert(out->end(), static_cast<size_t>(BitmapBytes(static_cast<int>(count))), 0);
    uint8_t before = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t flag = first + i < c.flags.size() ? c.flags[first + i] : 0;
        if (flag == before) continue;
        BitmapSet(out->data() + at, static_cast<int>(i));
        PutByte(out, flag);
        before = flag;
    }
}

void AppendGroupAnswerHead(AnswerBytes* out, uint32_t elapsed_us) {
    PutByte(out, 0x80);
    PutUIntVar(out, elapsed_us);
}

void AppendGroupRecord(AnswerBytes* out, uint8_t slot, const uint8_t* record, size_t length) {
    PutByte(out, slot);
    PutUIntVar(out, static_cast<uint32_t>(length));
    PutBytes(out, record, length);
}

void AppendGroupRecordHead(AnswerBytes* out, uint8_t slot, uint16_t req_id, size_t body_length) {
    uint8_t id[8];
    const int n = zsql::EncodeUInt16Var(id, req_id);
    PutByte(out, slot);
    PutUIntVar(out, static_cast<uint32_t>(static_cast<size_t>(n) + body_length));
    PutBytes(out, id, static_cast<size_t>(n));
}

AnswerBytes CompressAnswerLz4(const uint8_t* bytes, size_t length) {
    if (length > INT32_MAX) return {};
    uint32_t size = 0;
    uint8_t* block = CompressDataLz4(bytes, static_cast<uint32_t>(length), &size);
    if (!block) return {};
    AnswerBytes out(block, block + size);
    free(block);
    return out;
}

// ---------------------------------------------------------------------------------------------------
// AnswerBuilder

AnswerBuilder::AnswerBuilder() : AnswerBuilder(Options{}) {}
AnswerBuilder::AnswerBuilder(Options options) : options_(options) {}

void AnswerBuilder::Hold(const AnswerTable& table) {
    held_ = sharing_ && sharing_.get() == &table ? sharing_ : std::make_shared<const AnswerTable>(table);
}

AnswerBytes AnswerBuilder::Full(uint16_t req_id, std::shared_ptr<const AnswerTable> table) {
    sharing_ = std::move(table);
    AnswerBytes out = Full(req_id, *sharing_);
    sharing_.reset();
    return out;
}

AnswerBytes AnswerBuilder::Update(uint16_t req_id, std::shared_ptr<const AnswerTable> table) {
    sharing_ = std::move(table);
    AnswerBytes out = Update(req_id, *sharing_);
    sharing_.reset();
    return out;
}

void AnswerBuilder::AssumeFull(std::shared_ptr<const AnswerTable> table) {
    held_columns_.reset();
    HeadFor(*table, true);
    held_ = std::move(table);
}

void AnswerBuilder::Reset() {
    held_.reset();
    held_columns_.reset();
    window_ = HeldWindow{};
    exact_prices_sent_ = round_integers_sent_ = false;
}

AnswerHeadItems AnswerBuilder::HeadFor(const AnswerTable& t, bool full) {
    if (full) {
        window_ = HeldWindow{};
        exact_prices_sent_ = round_integers_sent_ = false;
    }
    HeldWindow now;
    now.window = int64_t{t.fixed_count()} + t.row_count();
    now.begin = t.begin_row;
    now.end = t.begin_row + now.window - 1;
    now.total = t.total_records < 0 ? now.window : t.total_records;
    now.total_cols = t.total_cols;
    now.begin_col = t.begin_col;
    now.end_col = t.end_col;
    now.content_type = t.content_type;
    now.fixed_rows = t.fixed_count();
    now.data_ver = t.data_ver;
    now.fixed_key_path = t.fixed_key_path;
    now.fixed_key = t.fixed_key;
    now.previous_key = t.previous_key;
    now.next_key = t.next_key;
    now.key_fixed = t.key_fixed;

    AnswerHeadItems h;
    const HeldWindow& was = window_;
    if (now.window != was.window) h.window_records = Delta(now.window, was.window);
    if (now.total != was.total) h.total_records = Delta(now.total, was.total);
    if (now.begin != was.begin) h.begin_row = Delta(now.begin, was.begin);
    if (now.end != was.end) h.end_row = Delta(now.end, was.end);
    if (now.content_type != was.content_type) h.content_type = Delta(now.content_type, was.content_type);
    if (now.fixed_key_path != was.fixed_key_path) h.fixed_key_path = now.fixed_key_path;
    if (now.fixed_rows != was.fixed_rows) h.fixed_rows = Delta(now.fixed_rows, was.fixed_rows);
    // A reset keeps the client's key switch, so a full answer always states it.
    const bool key_sent = full || now.fixed_key != was.fixed_key || (was.key_fixed && !now.key_fixed);
    if (key_sent) h.fixed_key = now.fixed_key;
    if (now.previous_key != was.previous_key) h.previous_key = now.previous_key;
    if (now.next_key != was.next_key) h.next_key = now.next_key;
    h.key_fixed = now.key_fixed && (key_sent || !was.key_fixed);
    if (now.total_cols != was.total_cols || now.begin_col != was.begin_col || now.end_col != was.end_col)
        h.columns =
            std::array<int32_t, 3>{Delta(now.total_cols, was.total_cols), Delta(now.begin_col, was.begin_col),
                                   Delta(now.end_col, was.end_col)};
    if (now.data_ver != was.data_ver) h.data_ver = Delta(now.data_ver, was.data_ver);
    now.dates = t.dates;
    if (!h.data_ver && !SameDates(now.dates, was.dates)) {
        AnswerDateTable table;
        table.flags = 0x20;
        if (!now.dates.empty() && (now.dates.front().partial & 1)) table.flags |= 0x02;
        if (!now.dates.empty() && (now.dates.back().partial & 1)) table.flags |= 0x04;
        table.entries = now.dates;
        h.date_table = std::move(table);
    } else if (h.data_ver) {
        now.dates = was.dates;  // the date table waits for an answer that carries no data version
    }
    if ((options_.encoding.codec_options & kCodecExactPrices) && !exact_prices_sent_) h.exact_prices = true;
    if ((options_.encoding.codec_options & kCodecRoundIntegers) && !round_integers_sent_)
        h.round_integers = true;
    exact_prices_sent_ = exact_prices_sent_ || h.exact_prices;
    round_integers_sent_ = round_integers_sent_ || h.round_integers;
    window_ = now;
    return h;
}

AnswerBytes AnswerBuilder::Full(uint16_t req_id, const AnswerTable& table) {
    held_columns_.reset();
    AnswerBytes meta;
    AppendMetaBlock(&meta, table.name(), table.table_kind(), table.all_fields().data(),
                    static_cast<int>(table.all_fields().size()),
                    static_cast<uint32_t>(table.des().flag_offset),
                    static_cast<uint32_t>(table.des().flag_size), table.des().has_vfields != 0);
    AnswerHeadItems head = HeadFor(table, true);
    head.meta_length = static_cast<uint32_t>(meta.size());
    held_.reset();
    AnswerBytes body;
    AppendBody(&body, table, true, false, {});
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_INIT_META);
    AppendAnswerHead(&out, head);
    PutBytes(&out, meta.data(), meta.size());
    PutBytes(&out, body.data(), body.size());
    Hold(table);
    return out;
}

namespace {
// References of the new fields to held fields of the same definition; true when the layout changed.
bool MapFields(const AnswerTable& held, const AnswerTable& now, std::vector<int16_t>* refs) {
    const auto& old_fields = held.all_fields();
    const auto& new_fields = now.all_fields();
    refs->assign(new_fields.size(), -1);
    std::vector<bool> used(old_fields.size(), false);
    for (size_t i = 0; i < new_fields.size(); ++i)
        for (size_t j = 0; j < old_fields.size() && j < 0x7FFF; ++j)
            if (!used[j] && SameFieldDefinition(new_fields[i], old_fields[j])) {
                (*refs)[i] = static_cast<int16_t>(j);
                used[j] = true;
                break;
            }
    if (new_fields.size() != old_fields.size()) return true;
    for (size_t i = 0; i < new_fields.size(); ++i)
        if ((*refs)[i] != static_cast<int16_t>(i)) return true;
    return false;
}
}  // namespace

AnswerBytes AnswerBuilder::Update(uint16_t req_id, const AnswerTable& table) {
    if (!held_ || held_->table_kind() != table.table_kind()) return Full(req_id, table);
    std::vector<int16_t> refs;
    const bool meta_changed = MapFields(*held_, table, &refs);
    AnswerBytes meta;
    if (meta_changed)
        AppendMetaChangeBlock(&meta, table.all_fields().data(), static_cast<int>(table.all_fields().size()),
                              static_cast<uint32_t>(table.des().flag_offset),
                              static_cast<uint32_t>(table.des().flag_size), table.des().has_vfields != 0,
                              refs.data());
    const HeldWindow before = window_;
    const bool exact = exact_prices_sent_, round = round_integers_sent_;
    AnswerHeadItems head = HeadFor(table, false);
    if (meta_changed) head.meta_length = static_cast<uint32_t>(meta.size());
    AnswerBytes body;
    AppendBody(&body, table, false, meta_changed, refs);
    AnswerBytes head_bytes;
    AppendAnswerHead(&head_bytes, head);
    if (!meta_changed && body.empty() && head_bytes.size() == 4) {
        window_ = before;
        exact_prices_sent_ = exact;
        round_integers_sent_ = round;
        Hold(table);
        return NoChange(req_id);
    }
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_UPDATE_DATA);
    PutBytes(&out, head_bytes.data(), head_bytes.size());
    PutBytes(&out, meta.data(), meta.size());
    PutBytes(&out, body.data(), body.size());
    Hold(table);
    return out;
}

AnswerBytes AnswerBuilder::Restart(uint16_t req_id, const AnswerTable& table) {
    if (!held_ || held_->table_kind() != table.table_kind() || held_->field_count() == 0)
        return Full(req_id, table);
    std::vector<int16_t> refs;
    const bool meta_changed = MapFields(*held_, table, &refs);
    AnswerBytes meta;
    if (meta_changed)
        AppendMetaChangeBlock(&meta, table.all_fields().data(), static_cast<int>(table.all_fields().size()),
                              static_cast<uint32_t>(table.des().flag_offset),
                              static_cast<uint32_t>(table.des().flag_size), table.des().has_vfields != 0,
                              refs.data());
    AnswerHeadItems head = HeadFor(table, false);
    if (meta_changed) head.meta_length = static_cast<uint32_t>(meta.size());
    AnswerBytes body;
    AppendBody(&body, table, true, meta_changed, refs);
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_INIT_DATA);
    AppendAnswerHead(&out, head);
    PutBytes(&out, meta.data(), meta.size());
    PutBytes(&out, body.data(), body.size());
    Hold(table);
    return out;
}

void AnswerBuilder::AppendBody(AnswerBytes* out, const AnswerTable& t, bool restart, bool meta_changed,
                               const std::vector<int16_t>& map) {
    const AnswerEncoding& enc = options_.encoding;
    const RecordDesInfo& des = t.des();
    const AnswerTable* held = restart ? nullptr : held_.get();
    const size_t size = static_cast<size_t>(t.record_size());

    // Fixed rows.
    bool fixed_same = held && !meta_changed && held->fixed_count() == t.fixed_count();
    for (uint32_t i = 0; fixed_same && i < t.fixed_count(); ++i)
        fixed_same = RecordsEqual(des, t.fixed_row(i), held->fixed_row(i));
    if (!fixed_same) {
        if (t.fixed_count()) {
            size_t mark = BeginBlock(out, ID_SDBTB_FIXED_ROWS);
            PutIntVar(out, static_cast<int32_t>(t.fixed_count()));
            AppendRecordBatch(out, des, t.fixed_rows(), t.fixed_count(), enc);
            EndBlock(out, mark);
        } else if (held && held->fixed_count()) {
            AppendNoFixedRowsBlock(out);
        }
    }

    // Descriptor values: every list after a reset or a layout change, else the lists that changed.
    std::vector<AnswerDscEntry> entries;
    for (size_t i = 0; i < t.descriptors.size(); ++i) {
        const auto& list = t.descriptors[i];
        const bool fresh = !held || meta_changed;
        if (fresh ? list.empty() : (i < held->descriptors.size() && SameLists(list, held->descriptors[i])))
            continue;
        AnswerDscEntry e;
        e.index = static_cast<uint32_t>(i);
        e.list = list;
        entries.push_back(std::move(e));
    }
    if (!entries.empty()) AppendDscDataBlock(out, entries);

    // Binary values the client does not hold (a held key keeps its first bytes).
    const bool rows_empty = t.row_count() == 0;
    if (!(t.table_kind() == kTableFull && rows_empty))
        for (const auto& [key, bytes] : t.binaries)
            if (!held || !held->binaries.count(key)) AppendBinaryValue(out, key, bytes.data(), bytes.size());

    if (!held || t.table_kind() == kTableFull) {
        bool same = held && !meta_changed && held->row_count() == t.row_count();
        for (uint32_t i = 0; same && i < t.row_count(); ++i) same = RecordsEqual(des, t.row(i), held->row(i));
        // Anything else in a full table's body drops the rows it does not carry: resend them then.
        if (same && out->empty()) return;
        // A full table is always sent whole; chunks keep each batch block small.
        for (uint32_t first = 0; first < t.row_count(); first += 4096) {
            uint32_t n = t.row_count() - first < 4096 ? t.row_count() - first : 4096;
            AppendRecordBatch(out, des, t.rows() + first * size, n, enc);
        }
        return;
    }
    if (t.table_kind() == kTableSeries)
        AppendSeriesBody(out, t, meta_changed, map);
    else
        AppendRowMapBody(out, t, meta_changed, map);
}

void AnswerBuilder::AppendRowMapBody(AnswerBytes* out, const AnswerTable& t, bool meta_changed,
                                     const std::vector<int16_t>& map) {
    const AnswerTable& h = *held_;
    const RecordDesInfo& des = t.des();
    const AnswerEncoding& enc = options_.encoding;
    const uint32_t n = t.row_count();
    if (n == 0) {
        if (h.row_count()) AppendClearBlock(out);
        return;
    }
    // Old index of every new row, or -1 for a row the client does not hold.
    std::vector<int64_t> old_index(n, -1);
    int key = options_.key_field;
    int old_key = key;
    if (key >= des.field_num) key = -1;
    if (key >= 0 && meta_changed)
        old_key = static_cast<size_t>(key) < map.size() ? map[static_cast<size_t>(key)] : -1;
    if (key >= 0 && old_key >= 0 && old_key < h.field_count()) {
        // Keys point into the held rows, which outlive the map.
        std::unordered_map<std::string_view, uint32_t> by_key;
        by_key.reserve(h.row_count());
        const TableFieldBaseInfo& of = h.field(old_key);
        for (uint32_t i = h.row_count(); i-- > 0;)
            by_key[std::string_view(reinterpret_cast<const char*>(h.row(i)) + of.offset,
                                    static_cast<size_t>(of.width))] = i;
        const TableFieldBaseInfo& nf = t.field(key);
        for (uint32_t p = 0; p < n; ++p) {
            auto it = by_key.find(std::string_view(reinterpret_cast<const char*>(t.row(p)) + nf.offset,
                                                   static_cast<size_t>(nf.width)));
            if (it != by_key.end()) old_index[p] = it->second;
        }
    } else {
        for (uint32_t p = 0; p < n && p < h.row_count(); ++p) old_index[p] = p;
    }
    if (!meta_changed && n == h.row_count()) {
        bool same = true;
        for (uint32_t p = 0; same && p < n; ++p)
            same = old_index[p] == p && RecordsEqual(des, t.row(p), h.row(p));
        if (same) return;
    }
    const int16_t* fmap = meta_changed ? map.data() : nullptr;
    const size_t size = static_cast<size_t>(t.record_size());
    uint32_t p = 0;
    while (p < n) {
        if (old_index[p] < 0) {
            uint32_t q = p;
            while (q < n && old_index[q] < 0 && q - p < 4096) ++q;
            AppendRecordBatch(out, des, t.rows() + p * size, q - p, enc);
            p = q;
            continue;
        }
        std::vector<RowMapEntry> entries;
        int64_t d = 0;
        const uint32_t start = p;
        for (; p < n && old_index[p] >= 0 && p - start < 2048; ++p) {
            RowMapEntry e;
            const int64_t o = old_index[p];
            const bool moved = o != p + d;
            const uint8_t* old_row = h.row(static_cast<uint32_t>(o));
            bool equal;
            if (meta_changed) {
                AnswerBytes inc;
                AppendRecordByInc(&inc, des, t.row(p), old_row, &h.des(), fmap, enc);
                equal = true;
                for (uint8_t b : inc) equal = equal && b == 0;
                if (!equal) e.increments = std::move(inc);
            } else {
                equal = RecordsEqual(des, t.row(p), old_row);
                if (!equal) AppendRecordByInc(&e.increments, des, t.row(p), old_row, nullptr, nullptr, enc);
            }
            e.code = moved ? (equal ? kRowMoved : kRowMovedChanged) : (equal ? kRowKept : kRowChanged);
            e.move = static_cast<int32_t>(o - (p + d));
            d = o - p;
            entries.push_back(std::move(e));
        }
        AppendRowMapBlock(out, entries);
    }
}

void AnswerBuilder::AppendSeriesBody(AnswerBytes* out, const AnswerTable& t, bool meta_changed,
                                     const std::vector<int16_t>&) {
    const AnswerTable& h = *held_;
    const RecordDesInfo& des = t.des();
    const AnswerEncoding& enc = options_.encoding;
    const size_t size = static_cast<size_t>(t.record_size());
    const uint32_t m = t.row_count(), n = h.row_count();
    if (m == 0) {
        if (n) AppendClearBlock(out);
        return;
    }
    // The held rows from S on continue as the first new rows: keep them, patch changed columns of all but
    // the last kept row, send the last kept row by increments, append the rest.
    int64_t start = -1;
    if (!meta_changed)
        for (uint32_t s = 0; s < n; ++s)
            if (n - s <= m && RecordsEqual(des, h.row(s), t.row(0))) {
                start = s;
                break;
            }
    if (start < 0) {
        for (uint32_t first = 0; first < m; first += 4096)
            AppendRecordBatch(out, des, t.rows() + first * size, m - first < 4096 ? m - first : 4096, enc);
        return;
    }
    const uint32_t s = static_cast<uint32_t>(start), c = n - s;
    std::vector<int> columns;
    for (int f = 0; f < des.field_num; ++f) {
        const TableFieldBaseInfo& fi = des.fields[f];
        bool differs = false;
        for (uint32_t r = 0; r + 1 < c && !differs; ++r) {
            differs =
                memcmp(h.row(s + r) + fi.offset, t.row(r) + fi.offset, static_cast<size_t>(fi.width)) != 0 ||
                (fi.has_flag && h.row(s + r)[fi.flag_offset] != t.row(r)[fi.flag_offset]);
            if (IsVarFieldType(fi.type)) differs = !RecordsEqual(des, h.row(s + r), t.row(r));
        }
        if (!differs) continue;
        if (IsVarFieldType(fi.type)) {
            // Variable-length values do not travel as columns: send the rows whole.
            for (uint32_t first = 0; first < m; first += 4096)
                AppendRecordBatch(out, des, t.rows() + first * size, m - first < 4096 ? m - first : 4096,
                                  enc);
            return;
        }
        columns.push_back(f);
    }
    if (s == 0 && c == n && columns.empty() && m == n && RecordsEqual(des, h.row(n - 1), t.row(n - 1)))
        return;
    AppendKeepRowsBlock(out, s, static_cast<int32_t>(c));
    for (int f : columns) AppendSeriesColumnBlock(out, des, f, t.rows(), c - 1);
    if (!RecordsEqual(des, h.row(n - 1), t.row(c - 1))) {
        size_t mark = BeginBlock(out, ID_SDBTB_LAST_ROW);
        AppendRecordByInc(out, des, t.row(c - 1), h.row(n - 1), nullptr, nullptr, enc);
        EndBlock(out, mark);
    }
    for (uint32_t first = c; first < m; first += 4096)
        AppendRecordBatch(out, des, t.rows() + first * size, m - first < 4096 ? m - first : 4096, enc);
}

// ---------------------------------------------------------------------------------------------------
// Column tables

AnswerHeadItems AnswerBuilder::ColumnHeadFor(const AnswerColTable& t, bool full) {
    if (full) window_ = HeldWindow{};
    HeldWindow now;
    now.window = t.rows;
    now.begin = t.begin_row;
    now.end = t.begin_row + now.window - 1;
    now.total = t.total_records < 0 ? now.window : t.total_records;
    now.total_cols = t.total_cols;
    now.begin_col = t.begin_col;
    now.end_col = t.end_col;
    AnswerHeadItems h;
    const HeldWindow& was = window_;
    if (now.window != was.window) h.window_records = Delta(now.window, was.window);
    if (now.total != was.total) h.total_records = Delta(now.total, was.total);
    if (now.begin != was.begin) h.begin_row = Delta(now.begin, was.begin);
    if (now.end != was.end) h.end_row = Delta(now.end, was.end);
    if (now.total_cols != was.total_cols || now.begin_col != was.begin_col || now.end_col != was.end_col)
        h.columns =
            std::array<int32_t, 3>{Delta(now.total_cols, was.total_cols), Delta(now.begin_col, was.begin_col),
                                   Delta(now.end_col, was.end_col)};
    window_ = now;
    return h;
}

AnswerBytes AnswerBuilder::ColumnFull(uint16_t req_id, const AnswerColTable& table) {
    held_.reset();
    held_columns_.reset();
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_INIT_COLTABLE);
    AppendAnswerHead(&out, ColumnHeadFor(table, true));
    AppendColumnBody(&out, table, ColumnSlide{1, 0, 0}, true);
    held_columns_ = std::make_unique<AnswerColTable>(table);
    return out;
}

AnswerBytes AnswerBuilder::ColumnUpdate(uint16_t req_id, const AnswerColTable& table, ColumnSlide slide) {
    if (!held_columns_) return ColumnFull(req_id, table);
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_UPDATE_COLTABLE);
    AppendAnswerHead(&out, ColumnHeadFor(table, false));
    AppendColumnBody(&out, table, slide, false);
    held_columns_ = std::make_unique<AnswerColTable>(table);
    return out;
}

void AnswerBuilder::AppendColumnBody(AnswerBytes* out, const AnswerColTable& t, ColumnSlide slide,
                                     bool full) {
    const uint8_t u = slide.sub_kind;
    const uint32_t R = t.rows, S = slide.front, A = slide.back;
    PutByte(out, u);
    if (u == 5 || u > 8) {
        // A body of one byte changes nothing: an empty descriptor list makes the drop take effect.
        PutByte(out, ID_SDBTB_COL_DSC_FIELDS);
        PutByte(out, 0);
        return;
    }
    if (u == 2 || u == 6) PutUIntVar(out, S);
    if (u == 3 || u == 7) PutUIntVar(out, A);
    if (u == 4 || u == 8) PutUIntVar(out, S), PutUIntVar(out, A);
    const uint32_t N = static_cast<uint32_t>(t.columns.size());
    PutUIntVar(out, N);
    PutUIntVar(out, t.style_count);
    const AnswerColTable* held = full ? nullptr : held_columns_.get();
    size_t bitmap_at = out->size();
    if (u != 1) out->insert(out->end(), static_cast<size_t>(BitmapBytes(static_cast<int>(N))), 0);
    std::vector<bool> used(held ? held->columns.size() : 0, false);
    for (uint32_t k = 0; k < N; ++k) {
        const AnswerColumn& c = t.columns[k];
        int64_t keep = -1;
        for (size_t j = 0; held && u != 1 && j < held->columns.size() && keep < 0; ++j) {
            const AnswerColumn& o = held->columns[j];
            if (used[j] || !SameColumnDefinition(c, o)) continue;
            const uint32_t H = ColumnRows(o);
            bool fits = false;
            switch (u) {
                case 0:
                    fits = H == R && ColumnRows(c) == R && SameColumnRows(c, 0, o, 0, R);
                    break;
                case 2:
                    fits = S <= R && H >= R - S && SameColumnRows(c, S, o, 0, R - S);
                    break;
                case 3:
                    fits = A <= R && H >= R - A && SameColumnRows(c, 0, o, H - (R - A), R - A);
                    break;
                case 4:
                    fits = uint64_t{S} + H + A == R && SameColumnRows(c, S, o, 0, H);
                    break;
                case 6:
                case 8:
                    fits = uint64_t{H} >= uint64_t{S} + R && SameColumnRows(c, 0, o, S, R);
                    break;
                case 7:
                    fits = H >= R && SameColumnRows(c, 0, o, 0, R);
                    break;
                default:
                    break;
            }
            if (fits) keep = static_cast<int64_t>(j);
        }
        if (keep < 0) {
            AppendColFieldInfo(out, c);
            if (R) {
                if (c.type != kFieldStyleIndex && c.has_flags) AppendColumnFlags(out, c, 0, R);
                AppendColumnValues(out, c, 0, R);
            }
            continue;
        }
        used[static_cast<size_t>(keep)] = true;
        BitmapSet(out->data() + bitmap_at, static_cast<int>(k));
        PutUIntVar(out, static_cast<uint32_t>(keep));
        std::vector<uint32_t> rows;
        if (u == 2)
            for (uint32_t i = 0; i < S; ++i) rows.push_back(i);
        if (u == 3)
            for (uint32_t i = R - A; i < R; ++i) rows.push_back(i);
        if (u == 4) {
            const uint32_t H = ColumnRows(held->columns[static_cast<size_t>(keep)]);
            for (uint32_t i = 0; i < S; ++i) rows.push_back(i);
            for (uint32_t i = S + H; i < R; ++i) rows.push_back(i);
        }
        if (u == 2 || u == 3 || u == 4) {
            AnswerColumn part = PickRows(c, rows);
            const uint32_t n = static_cast<uint32_t>(rows.size());
            if (c.has_flags) AppendColumnFlags(out, part, 0, n);
            AppendColumnValues(out, part, 0, n);
        }
    }
    // Trailing parts: the style index runs to the end of the body, so it and descriptor fields exclude
    // each other; styles win.
    std::vector<std::pair<uint64_t, const std::string*>> styles;
    for (const auto& [key, content] : t.styles)
        if (!held || !held->styles.count(key)) styles.emplace_back(key, &content);
    if (!styles.empty()) {
        PutByte(out, ID_SDBTB_STYLE_INDEX);
        for (const auto& [key, content] : styles) {
            PutUIntVar(out, static_cast<uint32_t>(key));
            PutText(out, *content);
        }
        return;
    }
    if (t.descriptors.empty() || t.descriptors.size() > 127) return;
    PutByte(out, ID_SDBTB_COL_DSC_FIELDS);
    const uint32_t A2 = static_cast<uint32_t>(t.descriptors.size());
    PutByte(out, static_cast<uint8_t>(A2));
    bitmap_at = out->size();
    out->insert(out->end(), static_cast<size_t>(BitmapBytes(static_cast<int>(A2))), 0);
    const uint32_t held_columns = held ? static_cast<uint32_t>(held->columns.size()) : 0;
    std::vector<bool> taken(held ? held->descriptors.size() : 0, false);
    for (uint32_t k = 0; k < A2; ++k) {
        const AnswerColDscField& d = t.descriptors[k];
        int64_t keep = -1;
        for (size_t j = 0; held && j < held->descriptors.size() && keep < 0; ++j) {
            const AnswerColDscField& o = held->descriptors[j];
            if (taken[j] || o.name != d.name || o.values.has_value() != d.values.has_value()) continue;
            if (d.values && !SameValues(*d.values, *o.values)) continue;
            keep = static_cast<int64_t>(j);
        }
        if (keep >= 0) {
            taken[static_cast<size_t>(keep)] = true;
            BitmapSet(out->data() + bitmap_at, static_cast<int>(k));
            PutUIntVar(out, held_columns + static_cast<uint32_t>(keep));
            continue;
        }
        PutText(out, d.name);
        if (d.values) {
            AnswerBytes series;
            AppendValueSeries(&series, *d.values);  // its size first, as the field's size
            PutBytes(out, series.data(), series.size());
        } else {
            PutUIntVar(out, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Static answers

AnswerBytes AnswerBuilder::Message(uint16_t req_id, const AnswerMessage& m) {
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_MESSAGE);
    PutText(&out, m.text);
    uint8_t flags = 0;
    if (m.fixed_key) flags |= 0x01;
    if (m.previous_key) flags |= 0x02;
    if (m.next_key) flags |= 0x04;
    if (m.key_fixed) flags |= 0x08;
    if (m.content_type) flags |= 0x10;
    if (m.error_code > 0) flags |= 0x20;
    PutByte(&out, flags);
    if (m.fixed_key) PutText(&out, *m.fixed_key);
    if (m.previous_key) PutText(&out, *m.previous_key);
    if (m.next_key) PutText(&out, *m.next_key);
    if (m.content_type) PutUIntVar(&out, *m.content_type);
    if (m.error_code > 0) PutUIntVar(&out, static_cast<uint32_t>(m.error_code));
    return out;
}

AnswerBytes AnswerBuilder::NoChange(uint16_t req_id) {
    AnswerBytes out;
    AppendRecordHead(&out, req_id, ID_TB_MSG_NO_CHANGE);
    // Records shorter than 3 bytes are refused: a pad byte follows the kind.
    if (out.size() < 3) PutByte(&out, 0);
    return out;
}

AnswerBytes AnswerBuilder::CacheData(uint16_t req_id, int8_t cache_type, std::optional<int64_t> cache_version,
                                     const AnswerHeadItems& head, const AnswerBytes& payload) {
    AnswerBytes out;
    AppendCachedRecordHead(&out, req_id, cache_type, cache_version, ID_TB_MSG_CACHE_DATA);
    AppendAnswerHead(&out, head);
    PutBytes(&out, payload.data(), payload.size());
    return out;
}

}  // namespace tables
