// The pieces of an answer record (see AnswerBuilder.h): record heads, meta blocks, record batches, row
// maps, columns, group records, LZ4; AnswerBuilder.cpp builds whole answers from them.
#include "tables/AnswerHelpers.h"

namespace tables {

// Pieces

void AppendRecordHead(AnswerBytes* out, uint16_t req_id, uint8_t kind) {
    uint8_t buf[8];
    // The id has a variable length, so it is encoded into scratch space first and then appended
    // with exactly the bytes it took.
    PutBytes(out, buf, static_cast<size_t>(zsql::EncodeUInt16Var(buf, req_id)));
    PutByte(out, kind);
}

// Wraps an ordinary record head: the request id goes out under the cache kind, and the answer's
// real `kind` comes last, after the cache fields. The byte before the version tells whether one
// follows, so a version of zero and no version at all stay distinct.
void AppendCachedRecordHead(AnswerBytes* out, uint16_t req_id, int8_t cache_type,
                            std::optional<int64_t> cache_version, uint8_t kind) {
    AppendRecordHead(out, req_id, ID_TB_MSG_CACHE_HEAD);
    PutByte(out, static_cast<uint8_t>(cache_type));
    PutByte(out, cache_version ? 0x80 : 0);
    if (cache_version) PutInt64Var(out, *cache_version);
    PutByte(out, kind);
}

// Writes a bitmap with three bits per entry (date, version, first row changed), then the changed
// values of all entries. Date and row go as differences from the entry before. With first rows 0,
// 240 and 480 the first entry sends no row, and the other two send 240 each. No entries write
// nothing, not even a bitmap.
void AppendDateEntries(AnswerBytes* out, const std::vector<DateInfo>& entries, bool send_versions) {
    const size_t n = entries.size();
    if (!n) return;
    // This is 3n bits rounded up to whole bytes. Bits are numbered from 1 here, so the last one
    // has index 3n. With n = 8, that is bit 24, which lies in byte 3, just past the 3 bitmap
    // bytes; the vector therefore holds one byte more than is sent.
    const size_t bitmap_bytes = ((3 * n - 1) >> 3) + 1;
    std::vector<uint8_t> bitmap(bitmap_bytes + 1, 0);
    AnswerBytes values;
    // All three start at zero, so the first entry is coded against zeros and leaves out whatever
    // is zero in it.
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
            // Unlike the date and the row, the version goes as a raw byte and not as a difference.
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
    // The decoder sees the last bit as set whenever the first value byte has its top bit on, and
    // then expects one more value. So the delta is written in that case even if it is zero.
    if ((3 * n) % 8 == 0 && !values.empty() && (values[0] & 0x80)) PutIntVar(out, last_row_delta);
}

// Collects the items in a side buffer, because the presence word and the length in front of them
// are known only at the end. The values have no tags: a reader finds them by the presence bits and
// by the order of the statements below, so moving one of them changes the format.
void AppendAnswerHead(AnswerBytes* out, const AnswerHeadItems& h) {
    uint16_t present = 0;
    // Items count from the top bit down: item 0 is 0x8000, item 3 is 0x1000.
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
    // This item, like `key_fixed` and `exact_prices` below, is a bare presence bit with no bytes
    // among the items.
    if (h.round_integers) mark(kHeadRoundIntegers);
    if (h.fixed_key) mark(kHeadFixedKey), PutText(&items, *h.fixed_key);
    if (h.previous_key) mark(kHeadPreviousKey), PutText(&items, *h.previous_key);
    if (h.next_key) mark(kHeadNextKey), PutText(&items, *h.next_key);
    if (h.key_fixed) mark(kHeadKeyFixed);
    if (h.exact_prices) mark(kHeadExactPrices);
    if (h.columns) {
        mark(kHeadColumns);
        // No count goes before the columns, so the reader has to know how many to expect.
        for (int32_t v : *h.columns) PutIntVar(&items, v);
    }
    // A single version and a date table share one presence bit, and the byte after it (0 or 1)
    // tells them apart. If both are given, the single version wins.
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
        // When rows are kept, the count covers kept and listed entries together, and the kept
        // number follows. With 2 entries and `keep` 5 this sends 7, then 5, and only the 2 listed
        // entries after that.
        PutUIntVar(&items, keeps ? entries + t.keep : entries);
        if (keeps) PutUIntVar(&items, t.keep);
        AppendDateEntries(&items, t.entries, t.send_versions);
    }
    // The presence word goes high byte first, while the length below goes low byte first. The
    // length includes these four head bytes and has only two bytes itself, so the head with its
    // items must stay under 64 KB.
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
    // One `last`, zeroed at the start, is carried through the entries in field order.
    TableFieldBaseInfo last{};
    for (int i = 0; i < count; ++i) AppendMetaEntry(out, fields[i], &last);
}

// Like the full meta block, but a field with a reference of zero or more sends just that number,
// and a bitmap ahead of the entries marks which fields do so. References {0, -1, 2} set bits 0 and
// 2 and send 0, one full entry, then 2. A null `references` sends every field in full.
void AppendMetaChangeBlock(AnswerBytes* out, const TableFieldBaseInfo* fields, int count,
                           uint32_t flag_offset, uint32_t flag_size, bool has_vfields,
                           const int16_t* references) {
    PutIntVar(out, count);
    PutUIntVar(out, flag_offset);
    PutUIntVar(out, flag_size);
    PutByte(out, has_vfields ? 1 : 0);
    // One bit per field, rounded up: 8 fields take one byte, 9 take two. Even a count of zero
    // still sends one byte.
    std::vector<uint8_t> bitmap(static_cast<size_t>(count > 0 ? (count - 1) / 8 + 1 : 1), 0);
    for (int i = 0; i < count; ++i)
        if (references && references[i] >= 0) BitmapSet(bitmap.data(), i);
    PutBytes(out, bitmap.data(), bitmap.size());
    // Fields sent by reference do not touch `last`, so a full entry after one of them meets the
    // state left by the full entry before it.
    TableFieldBaseInfo last{};
    for (int i = 0; i < count; ++i) {
        if (references && references[i] >= 0)
            PutInt16Var(out, references[i]);
        else
            AppendMetaEntry(out, fields[i], &last);
    }
}

// Opens a block by writing its kind and zeros where the length will go; EndBlock fills them in
// once the content is there. The mark is an offset and not a pointer, because the buffer may move
// as it grows.
size_t BeginBlock(AnswerBytes* out, uint8_t kind) {
    const size_t mark = out->size();
    PutByte(out, kind);
    out->insert(out->end(), static_cast<size_t>(BlockLengthBytes(kind)), 0);
    return mark;
}

// Takes the width of the length field from the kind byte at `mark`, so that byte must be final by
// now. The length counts the whole block from its kind byte on, low byte first: 300 bytes in a
// two-byte field become 2C 01. If the length does not fit, it returns false and leaves the zeros
// in place, so the caller has to cut the block off.
bool EndBlock(AnswerBytes* out, size_t mark) {
    const int n = BlockLengthBytes((*out)[mark]);
    const uint64_t length = out->size() - mark;
    if (n < 4 && length >> (8 * n)) return false;
    // Guards the widest length fields, which the check above lets through.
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
    // With a map, the old record goes in together with its own description, since its layout may
    // differ; without one, both records share `des`.
    int n = map ? CompressRecordByInc(record, nullptr, &des, old, old_des, map, to, options, nullptr, nullptr)
                : CompressRecordByInc(record, old, &des, nullptr, nullptr, nullptr, to, options, nullptr,
                                      nullptr);
    if (n > 0) return n;
    // The bitmap has room for at least one bit more than there are fields: 7 fields take one byte,
    // 8 take two. The batch code that looks for an all-zero bitmap relies on the same size.
    n = des.field_num / 8 + 1;
    memset(to, 0, static_cast<size_t>(n));
    return n;
}

}  // namespace

// Encodes straight into the output: grows it by the worst case, writes, then trims it to the size
// used. The bound is taken from the packed record, because that is the one encoded, and `packed`
// has to live until the encoding is done.
void AppendRecordByInc(AnswerBytes* out, const RecordDesInfo& des, const uint8_t* record, const uint8_t* old,
                       const RecordDesInfo* old_des, const int16_t* map, const AnswerEncoding& encoding) {
    Lz4Record packed(des, record, encoding.lz4_min_bytes);
    const uint8_t* source = packed.get(record);
    const size_t at = out->size();
    out->resize(at + RecordBound(des, source, encoding.codec_options));
    // The data pointer is read only after the resize, which may have moved the buffer.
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
    // Block layout: kind and length, the record count, one bit per record, then the changes of the
    // records whose bit is set.
    const size_t wide = 1 + static_cast<size_t>(BlockLengthBytes(ID_SDBTB_NEW_MULTI_BIG));
    const size_t bits = mark + wide + counted;
    // `at` is the end of what is really written; the output itself is longer, with spare zeroed
    // room behind it. The bitmap depends on that zeroing, as only set bits are ever written.
    size_t at = bits + bitmap;
    out->resize(at + kStep);
    (*out)[mark] = ID_SDBTB_NEW_MULTI_BIG;
    std::memcpy(out->data() + mark + wide, head, counted);
    // Growing may move the buffer, so a pointer from an earlier call is dead after the next one.
    // Each send has to ask for its room first and write only through the pointer it got.
    auto room = [&](size_t n) {
        if (at + n > out->size()) out->resize(std::max(at + n, out->size() + kStep));
        return out->data() + at;
    };
    const uint8_t* before = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = record(i);
        const int n = send(r, before, room);
        // With -1 the position stays where it was, so bytes that `send` had already written are
        // overwritten by the next record or trimmed at the end.
        if (n >= 0) {
            BitmapSet(out->data() + bits, static_cast<int>(i));
            at += static_cast<size_t>(n);
        }
        // Advances for skipped records too; they equal their predecessor, so the next change is
        // the same against either.
        before = r;
    }
    out->resize(at);
    const size_t narrow = 1 + static_cast<size_t>(BlockLengthBytes(ID_SDBTB_NEW_MULTI));
    const size_t body = at - mark - wide;
    // The test uses the final length, short head included: with a head of three bytes, a body of
    // 65,532 bytes just fits. The kind byte is changed before EndBlock, which reads the width of
    // the length from it.
    if (body + narrow <= 0xFFFF) {
        (*out)[mark] = ID_SDBTB_NEW_MULTI;
        // Source and target overlap, which memcpy would not allow.
        std::memmove(out->data() + mark + narrow, out->data() + mark + wide, body);
        out->resize(mark + narrow + body);
    }
    EndBlock(out, mark);
}

}  // namespace

// Takes records that lie one after another, `record_size` bytes apart. Rows A, A, B, with A not
// all zeros, set bits 0 and 2 and send two changes; an all-zero first row sends nothing.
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
            // Compared before packing, so a repeated record costs no compression.
            if (equal(r, before)) return -1;
            Lz4Record packed(des, r, encoding.lz4_min_bytes);
            const uint8_t* source = packed.get(r);
            return CompressRecordOrEmpty(room(RecordBound(des, source, encoding.codec_options)), des, source,
                                         before, nullptr, nullptr, encoding.codec_options);
        });
        return;
    }
    // Without variable-length values one bound holds for all records, so a single encoder serves
    // the whole batch.
    const RecordEncoder encoder(&des, encoding.codec_options);
    AppendBatch(out, count, record, [&](const uint8_t* r, const uint8_t* before, auto room) {
        return equal(r, before) ? -1 : encoder.Encode(r, before, room(encoder.Bound()));
    });
}

void AppendRecordBatch(AnswerBytes* out, const RecordEncoder& encoder, const uint8_t* const* records,
                       uint32_t count) {
    // Records read through pointers lie anywhere: each is asked for a few records ahead.
    constexpr uint32_t kAhead = 4;
    // Asks for the first four records here; the loop then asks for record i + 4 while it handles
    // record i, so each is requested once and never past `count`.
    for (uint32_t i = 0; i < std::min(count, kAhead); ++i) encoder.Prefetch(records[i]);
    // Encoded first where equal records set no bit: one that sets a bit of its bitmap differs from the one
    // before, so only one that sets none is compared.
    const bool quiet = encoder.QuietWhenEqual();
    // This is the change bitmap of a single record, not the batch's bitmap of which records were
    // sent.
    const size_t bitmap = static_cast<size_t>(encoder.description()->field_num / 8 + 1);
    AppendBatch(
        out, count,
        [&](uint32_t i) {
            if (i + kAhead < count) encoder.Prefetch(records[i + kAhead]);
            return records[i];
        },
        [&](const uint8_t* r, const uint8_t* before, auto room) {
            auto equal = [&] { return before ? encoder.Same(r, before) : encoder.Zero(r); };
            // Where equal records might set bits, the comparison must come first, since the
            // encoded bytes could not show the equality.
            if (!quiet && equal()) return -1;
            uint8_t* at = room(encoder.Bound());
            const int n = encoder.Encode(r, before, at);
            if (!quiet || n < 0 || std::any_of(at, at + bitmap, [](uint8_t b) { return b != 0; })) return n;
            // An all-zero bitmap alone is not taken as proof of equality. If the full comparison
            // finds a difference, the encoded change is sent after all.
            return equal() ? -1 : n;
        });
}

void AppendBinaryValue(AnswerBytes* out, int64_t key, const void* bytes, size_t length) {
    // The value is written in full before its size is checked; a block that does not fit is rolled
    // back to the mark, and the caller is not told.
    size_t mark = BeginBlock(out, ID_SDBTB_PICTURE);
    PutInt64Var(out, key);
    PutIntVar(out, static_cast<int32_t>(length));
    PutBytes(out, bytes, length);
    if (!EndBlock(out, mark)) out->resize(mark);  // too long for its block: not sent
}

void AppendClearBlock(AnswerBytes* out) {
    // The block is only its head, so its length is the size of that head.
    EndBlock(out, BeginBlock(out, ID_SDBTB_CLEAR));
}

void AppendNoFixedRowsBlock(AnswerBytes* out) {
    EndBlock(out, BeginBlock(out, ID_SDBTB_NO_FIXED_ROWS));
}

void AppendKeepRowsBlock(AnswerBytes* out, uint32_t start, int32_t count) {
    size_t mark = BeginBlock(out, ID_SDBTB_KEEP_ROWS);
    PutUIntVar(out, start);
    // The count is signed and uses the signed encoding, while the copy block below sends both of
    // its numbers unsigned.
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
// Writes one field of all rows as a column, in the same way as a single record: reserve, encode,
// trim. Besides the bitmap it reserves width + 24 bytes a row and 16 more, so 100 rows of width 8
// take 3,216 bytes. A result of zero or less leaves no column bytes.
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

// Sends the field number and a zero in variable-length form, but not the row count, which the
// reader has to know already.
void AppendSeriesColumnBlock(AnswerBytes* out, const RecordDesInfo& des, int field, const uint8_t* rows,
                             uint32_t row_count) {
    size_t mark = BeginBlock(out, ID_SDBTB_COLUMN_INC);
    PutInt16Var(out, static_cast<int16_t>(field));
    PutUIntVar(out, 0);
    AppendColumn(out, des, field, rows, row_count);
    EndBlock(out, mark);
}

// Uses the same block kind as the series column but a head of fixed size: two bytes of field and
// four of row count. The kind byte does not tell the two forms apart, so the reader must know
// which one to expect.
void AppendFixedColumnBlock(AnswerBytes* out, const RecordDesInfo& des, int field, const uint8_t* rows,
                            uint32_t row_count) {
    size_t mark = BeginBlock(out, ID_SDBTB_COLUMN_INC);
    PutLE(out, static_cast<uint16_t>(field), 2);
    PutLE(out, row_count, 4);
    AppendColumn(out, des, field, rows, row_count);
    EndBlock(out, mark);
}

// Packs a two-bit code per row, four to a byte with the first row in the top bits, and then the
// data of the rows that need some. Codes 1, 2, 3 give 01 10 11 00, or 0x6C. For a row both moved
// and changed, the move comes before the increments. The increments carry no length, so a reader
// must find their end from their content.
void AppendRowMapBlock(AnswerBytes* out, const std::vector<RowMapEntry>& rows) {
    size_t mark = BeginBlock(out, ID_SDBTB_ROW_MAP);
    const size_t n = rows.size();
    PutUIntVar(out, static_cast<uint32_t>(n));
    // Kept as an offset, and the codes are all filled in before the row data makes the buffer grow
    // again.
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
    // Gives the encoder exactly count * width bytes plus 8 zero bytes behind them: a shorter input
    // is filled up with zeros, a longer one cut. Three values of width 8 make 32 bytes.
    values.resize(static_cast<size_t>(v.count) * v.width + 8, 0);
    // The option bit is set only for a nonzero `attr`, so a zero one is not announced.
    int n = CompressValueSeries(values.data(), v.count, v.width, v.type, static_cast<uint32_t>(v.date),
                                v.attr, v.attr ? kSeriesExtra2 : 0, buf.data());
    PutUIntVar(out, static_cast<uint32_t>(n));
    PutBytes(out, buf.data(), static_cast<size_t>(n));
}

// Each entry starts with a flag byte saying what follows: 0x01 a whole list, 0x02 one more series,
// or both, list first. An empty list that replaces still sends its count of zero, which differs
// from sending no list. The entries are not counted; only the block's length tells where they end.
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
    // The four level values come together or not at all, so their bits are set as one group.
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

// Writes `count` values from row `first` on: a zeroed bitmap, then only the values whose bit is
// set. Bits are numbered within this window, and nothing before it is used, so each window can be
// decoded alone. Rows past the stored values count as zero or empty.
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
            // Sends the step from the last value: 5, 5, 8 gives 5, nothing, 3. Subtracting as
            // unsigned lets a step larger than int32 wrap around, where signed overflow would be
            // undefined.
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
            // `v` only borrows the string's bytes while it is encoded and must not be released.
            v.data = reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()));
            v.len = static_cast<uint32_t>(s.size());
            v.tag = 1;
            std::vector<uint8_t> buf(s.size() + 16);
            // The value is encoded into its own buffer and appended afterwards, so the bitmap
            // pointer handed in stays valid during the call.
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
        // The first row of the window is compared with zeros even when `first` is above zero. The
        // check on `o` covers just the previous value: with 10 stored rows, row 10 has a zero
        // value but is still compared with row 9, and from row 11 on both sides are zero.
        const uint8_t* before = i && o <= c.values.size() ? c.values.data() + o - w : zero.data();
        uint8_t buf[512];
        std::vector<uint8_t> big;
        uint8_t* dst = buf;
        // Columns up to 496 bytes wide use the stack buffer; wider ones get a heap buffer.
        if (w + 16 > sizeof buf) {
            big.resize(w + 16);
            dst = big.data();
        }
        int n = CompressCellByInc(value, before, dst, out->data() + at, static_cast<int>(i), bm * 8,
                                  &shortcut, FieldTypeCode(c.type), c.width, kCodecExactPrices, 1, true);
        PutBytes(out, dst, static_cast<size_t>(n));
    }
}

// Sends a flag only where it differs from the row before, starting from zero: flags 0, 2, 2, 0 set
// bits 1 and 3 and send 2, then 0. Rows without a stored flag count as zero.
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

// Starts a group record whose body the caller appends afterwards. The length covers the request id
// too, so the id is encoded first to learn its size: a two-byte id and a body of 100 bytes give
// 102. The caller must then write exactly `body_length` bytes, or the next record starts at the
// wrong place.
void AppendGroupRecordHead(AnswerBytes* out, uint8_t slot, uint16_t req_id, size_t body_length) {
    uint8_t id[8];
    const int n = zsql::EncodeUInt16Var(id, req_id);
    PutByte(out, slot);
    PutUIntVar(out, static_cast<uint32_t>(static_cast<size_t>(n) + body_length));
    PutBytes(out, id, static_cast<size_t>(n));
}

// An empty result means that no compressed block was made, either because the input is over
// INT32_MAX bytes or because the compressor gave none.
AnswerBytes CompressAnswerLz4(const uint8_t* bytes, size_t length) {
    if (length > INT32_MAX) return {};
    uint32_t size = 0;
    uint8_t* block = CompressDataLz4(bytes, static_cast<uint32_t>(length), &size);
    if (!block) return {};
    // The bytes are copied into the answer's own buffer, after which the malloc'd block is freed
    // here.
    AnswerBytes out(block, block + size);
    free(block);
    return out;
}

}  // namespace tables
