// Row-table bodies: fixed rows, descriptor data, and the row-map, series and full tables that turn the
// rows a query holds into the rows of the new answer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tables/AnswerFormat.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/RowBuffer.h"
#include "tables/TableCodec.h"
#include "zsql/codec.h"

namespace tables {

namespace {

// A framed block at p: its kind and its end, or false when its head or length does not fit.
struct Block {
    uint8_t kind = 0;
    const uint8_t* body = nullptr;  // after the length field
    const uint8_t* end = nullptr;
};
// The length that GetLen reads counts from the kind byte, so the block ends at p plus that length;
// a length of zero is refused. It is compared with the bytes left before anything is stored, so a
// caller that gets true may step to b->end without another check, and on false *b is untouched.
bool ReadBlock(const uint8_t* p, const uint8_t* end, Block* b) {
    const uint32_t length = GetLen(p, end);
    if (!length || length > static_cast<uint64_t>(end - p)) return false;
    b->kind = *p;
    b->body = p + 1 + BlockLengthBytes(*p);
    b->end = p + length;
    return true;
}

}  // namespace

// Reads a key, a length and that many raw bytes into pictures_, which is created when the first
// picture arrives. An unreadable number, a negative length or one that runs past the block gives
// -1 before anything is allocated. The bytes of a key already held are still stepped over, so the
// position after the picture stays right.
int CSqlEngineClientImp::DecompressPicture(const uint8_t* p, const uint8_t* end) {
    const uint8_t* start = p;
    int64_t key = 0;
    int32_t length = 0;
    int n = zsql::DecodeInt64Var(p, end, &key);
    if (!n) return -1;
    p += n;
    if (!(n = zsql::DecodeIntVar(p, end, &length)) || length < 0 || length > end - p - n) return -1;
    p += n;
    if (!pictures_ && !(pictures_ = inthash_new())) return -1;
    void* held = nullptr;
    if (inthash_get(pictures_, key, &held) != kIntHashOk) {
        // The first bytes under a key stay; later ones are dropped.
        auto* entry = static_cast<BinaryEntry*>(malloc(sizeof(BinaryEntry)));
        // One byte more than the length: an empty picture still gets a buffer, and the closing
        // zero at data[length] is not counted in the entry's length.
        uint8_t* data = static_cast<uint8_t*>(malloc(static_cast<size_t>(length) + 1));
        if (!entry || !data) {
            free(entry);
            free(data);
            return -1;
        }
        memcpy(data, p, static_cast<size_t>(length));
        data[length] = 0;
        *entry = BinaryEntry{static_cast<uint32_t>(length), data};
        // Once stored, the entry belongs to the map. If the map refuses it, the entry is freed and
        // this picture is left out, but the answer does not count as corrupt.
        if (inthash_put(pictures_, key, entry) != kIntHashOk) FreeBinaryEntry(entry, nullptr);
    }
    p += length;
    return static_cast<int>(p - start);
}

// Appends n rows behind rows->count() from a count, a bitmap with one bit per row, and the records
// whose bit is set. A clear bit repeats the row before it, or gives a zero row when it is the
// batch's first. With n = 10 the bitmap takes (10 + 7) / 8 = 2 bytes; leading bits 1, 0, 1 give a
// decoded row, its copy and another decoded row.
int CSqlEngineClientImp::DecompressRecordBatch(RowBuffer* rows, const uint8_t* p, const uint8_t* end,
                                               uint32_t* count) {
    const uint8_t* start = p;
    uint32_t n = 0;
    int k = zsql::DecodeUIntVar(p, end, &n);
    if (!k) return -1;
    p += k;
    *count = 0;
    if (n == 0) return static_cast<int>(p - start);
    const uint32_t at = rows->count();
    const uint64_t bitmap_bytes = (uint64_t{n} + 7) / 8;
    const RecordDecoder decoder(&des_info_, decode_flags_);
    // Rows the decoder writes whole are not zeroed first; what is left unwritten gets zeroed below.
    const bool whole = decoder.WritesWholeRecord();
    if (bitmap_bytes > static_cast<uint64_t>(end - p) || uint64_t{at} + n > rows->capacity() ||
        !rows->Reserve(at + n, whole ? at : UINT32_MAX))
        return -1;
    const uint8_t* bitmap = p;
    p += bitmap_bytes;
    const bool deep = des_info_.has_vfields != 0;
    const size_t size = static_cast<size_t>(des_info_.record_size);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* record = rows->row(at + i);
        // The first row of a batch has no base, even when earlier rows stand in the buffer, so a
        // batch decodes the same wherever it is appended.
        const uint8_t* before = i ? rows->row(at + i - 1) : nullptr;
        if (BitmapGet(bitmap, static_cast<int>(i))) {
            // The records sent one after another are decoded in one run.
            uint32_t run = 1;
            while (i + run < n && BitmapGet(bitmap, static_cast<int>(i + run))) ++run;
            uint32_t decoded = 0;
            int m = decoder.DecodeRun(record, run, before, p, end, &decoded);
            if (m < 0) {
                // The rows decoded ahead of the corrupt one are counted, so that the caller's
                // Clear reaches the values they hold.
                rows->set_count(at + i + decoded);
                // The rows past the last one decoded stay zero, as the buffer keeps them.
                if (whole) memset(rows->row(at + i + decoded), 0, (n - i - decoded) * size);
                return -1;
            }
            p += m;
            // The loop's own ++i steps over the last row of the run. With i = 4 and run = 3, i
            // becomes 6, the count below becomes at + 7, and row 7 is next.
            i += run - 1;
        } else if (before) {
            CopyFromOldRecord(record, before, des_info_.fields, des_info_.field_num, des_info_.record_size,
                              false, deep, nullptr, nullptr);
        } else if (whole) {
            memset(record, 0, size);
        }
        rows->set_count(at + i + 1);
    }
    *count = n;
    return static_cast<int>(p - start);
}

// Builds n new rows out of held ones: a count, a 2-bit code per row, then the moves and field
// changes the codes call for. The held rows are only read, so until the caller installs the new
// buffer a corrupt map costs nothing. Rows go behind those already in the buffer, which lets
// several maps and batches make up one table.
int CSqlEngineClientImp::DecompressRowMap(RowBuffer* rows, const uint8_t* p, const uint8_t* end,
                                          bool held_dropped) {
    const uint8_t* start = p;
    uint32_t n = 0;
    int k = zsql::DecodeUIntVar(p, end, &n);
    if (!k) return -1;
    p += k;
    const uint32_t at = rows->count();
    const uint64_t code_bytes = (uint64_t{n} * 2 + 7) / 8;
    if (code_bytes > static_cast<uint64_t>(end - p) || uint64_t{at} + n > rows->capacity() ||
        !rows->Reserve(at + n))
        return -1;
    const uint8_t* codes = p;
    p += code_bytes;
    // Held rows are stepped through with the record size of the layout they are stored in, which
    // after a metadata change can differ from the size of the new rows.
    const RecordDesInfo* held_des = DataRowsDescription();
    const size_t held_size = static_cast<size_t>(held_des->record_size);
    const bool deep = des_info_.has_vfields != 0;
    // The distance from a new row to its held row, carried from row to row so that a shifted
    // stretch needs one move. From d = 0, row 0 without a move takes held row 0; row 1 with move 2
    // takes held row 1 + 0 + 2 = 3 and sets d = 2; row 2 without a move then takes held row 4.
    int64_t d = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t position = int64_t{at} + i;
        // Four codes share a byte, the first in the highest bits: row 5 is in byte 1, shifted
        // right by 6 - 2 * 1 = 4. The low bit says that a move follows, the high bit that changed
        // fields follow; with code 3 the move is read first.
        const int code = (codes[i / 4] >> (6 - 2 * (i % 4))) & 3;
        int64_t old = position + d;
        if (code & 1) {
            int32_t move = 0;
            if (!(k = zsql::DecodeIntVar(p, end, &move))) return -1;
            p += k;
            old += move;
        }
        // The sum of position, d and a move can land anywhere, so it is checked before it becomes
        // an address. After a clear block there are no held rows to refer to, and a map with any
        // row in it is then corrupt.
        if (held_dropped || !last_buffer_ || old < 0 || old >= int64_t{last_buffer_records_}) return -1;
        const uint8_t* held = last_buffer_ + static_cast<size_t>(old) * held_size;
        uint8_t* record = rows->row(static_cast<uint32_t>(position));
        // With changed metadata the held row is passed as a record of the old layout, together
        // with field_map_ to pair the fields; otherwise it is the direct base of the new row.
        if (code & 2) {
            int m = meta_changed_ ? DeCompressRecordByInc(record, nullptr, &des_info_, held, &old_des_info_,
                                                          field_map_, p, end, decode_flags_)
                                  : DeCompressRecordByInc(record, held, &des_info_, nullptr, nullptr, nullptr,
                                                          p, end, decode_flags_);
            if (m < 0) return -1;
            p += m;
        } else {
            CopyFromOldRecord(record, held, des_info_.fields, des_info_.field_num, des_info_.record_size,
                              meta_changed_, deep, old_des_info_.fields, field_map_);
        }
        // Counting after each finished row keeps the count true if a later row fails, since the
        // caller clears by it.
        rows->set_count(static_cast<uint32_t>(position) + 1);
        d = old - position;
    }
    return static_cast<int>(p - start);
}

// Returns 0 when the next block does not concern fixed rows, and the held ones then stay. A
// no-rows block drops them; a fixed-rows block builds a new set from record batches, ranges of
// held rows and column changes. The new set replaces the held one after the last sub-block has
// decoded, so a corrupt sub-block leaves the old rows in place.
int CSqlEngineClientImp::DecompressFixedRows(const uint8_t* bytes, const uint8_t* end) {
    if (bytes >= end) return 0;
    if (*bytes == ID_SDBTB_NO_FIXED_ROWS) {
        Block b;
        if (!ReadBlock(bytes, end, &b)) return -1;
        // The rows are released by the layout they are stored in, so this has to come before
        // fixed_rebuilt_ is set, which marks the held fixed rows as being in the new layout.
        ReleaseRecords(fixed_buffer_, fixed_buffer_records_, FixedRowsDescription());
        fixed_buffer_ = nullptr;
        fixed_buffer_records_ = fixed_buffer_capacity_ = 0;
        fixed_rebuilt_ = true;
        return static_cast<int>(b.end - bytes);
    }
    if (*bytes != ID_SDBTB_FIXED_ROWS) return 0;
    Block b;
    if (!ReadBlock(bytes, end, &b)) return -1;
    const uint8_t* p = b.body;
    int32_t fixed = 0;
    int n = zsql::DecodeIntVar(p, b.end, &fixed);
    if (!n || fixed < 0) return -1;
    p += n;
    const size_t size = static_cast<size_t>(des_info_.record_size);
    // Refuses up front what the final buffer could not hold: it takes room for twice the rows plus
    // 8 bytes. The product is formed in 64 bits, so a large count cannot wrap to a small one.
    if (uint64_t{static_cast<uint32_t>(fixed)} * 2 * size + 8 > RowBuffer::kMaxBytes) return -1;
    const uint32_t f = static_cast<uint32_t>(fixed);
    // Each row comes from the block, a bit of it at least, or from the fixed rows held: more than that
    // is a count no byte carries.
    if (uint64_t{f} > 8 * static_cast<uint64_t>(b.end - p) + fixed_buffer_records_) return -1;
    RowBuffer rows(size, f);
    if (f && !rows.Reserve(f)) return -1;
    const RecordDesInfo* held_des = FixedRowsDescription();
    const size_t held_size = static_cast<size_t>(held_des->record_size);
    const bool deep = des_info_.has_vfields != 0;
    uint32_t position = 0;
    // Rows not written stay zero. Only rows up to the furthest one written can hold values: a failure
    // clears those, not every row the answer claimed (a hostile count would make that take seconds).
    uint32_t written = 0;
    // A batch that fails midway has moved rows.count() beyond position, so the largest of the
    // three marks is taken; the minimum with f keeps it inside the buffer.
    auto fail = [&]() {
        rows.set_count(std::min(f, std::max({written, position, rows.count()})));
        rows.Clear(&des_info_);
        return -1;
    };
    // A tail of fewer than three bytes is not read as a sub-block; the return value covers the
    // whole outer block in any case.
    while (b.end - p >= 3) {
        Block sub;
        if (!ReadBlock(p, b.end, &sub)) return fail();
        switch (sub.kind) {
            case ID_SDBTB_NEW_MULTI:
            case ID_SDBTB_NEW_MULTI_BIG: {
                written = std::max(written, position);
                // A batch appends at the buffer's count, while range copies and column changes
                // move position alone, so the two are brought together first.
                rows.set_count(position);
                uint32_t count = 0;
                if (DecompressRecordBatch(&rows, sub.body, sub.end, &count) < 0) return fail();
                position += count;
                break;
            }
            // Takes c held fixed rows from row s on. With position 2, s = 5 and c = 3, held rows
            // 5, 6 and 7 become rows 2, 3 and 4. A range the held rows do not cover is no error:
            // those c rows come out zero, and position moves on all the same.
            case ID_SDBTB_COPY_FIXED: {
                const uint8_t* q = sub.body;
                uint32_t s = 0, c = 0;
                int k = zsql::DecodeUIntVar(q, sub.end, &s);
                if (!k) return fail();
                q += k;
                if (!(k = zsql::DecodeUIntVar(q, sub.end, &c))) return fail();
                if (!c) break;
                if (uint64_t{position} + c > f) return fail();
                if (fixed_buffer_ && uint64_t{fixed_buffer_records_} >= uint64_t{s} + c) {
                    for (uint32_t i = 0; i < c; ++i) {
                        uint8_t* record = rows.row(position + i);
                        ReleaseOnlyVFieldsRecords(record, 1, &des_info_);
                        memset(record, 0, size);
                        CopyFromOldRecord(record, fixed_buffer_ + (s + i) * held_size, des_info_.fields,
                                          des_info_.field_num, des_info_.record_size,
                                          meta_changed_ && !fixed_rebuilt_, deep, old_des_info_.fields,
                                          field_map_);
                    }
                } else {
                    ReleaseOnlyVFieldsRecords(rows.row(position), c, &des_info_);
                    memset(rows.row(position), 0, c * size);
                }
                position += c;
                break;
            }
            // The body starts with a 2-byte field index and a 4-byte row count, both low byte
            // first, and the values follow from byte 6. The bytes 03 00 02 01 00 00 mean field 3
            // and 2 + 256 = 258 rows. The change runs from row 0, not from position.
            case ID_SDBTB_COLUMN_INC: {
                if (sub.end - sub.body < 6) return fail();
                int16_t field = static_cast<int16_t>(sub.body[0] | sub.body[1] << 8);
                uint32_t count = 0;
                for (int i = 0; i < 4; ++i) count |= static_cast<uint32_t>(sub.body[2 + i]) << (8 * i);
                if (field < 0 || field >= des_info_.field_num || count > f ||
                    IsVarFieldType(des_info_.fields[field].type))
                    return fail();
                if (count &&
                    DeCompressColumnByInc(rows.row(0), static_cast<int>(count), sub.body + 6, sub.end,
                                          des_info_.record_size, des_info_.fields[field]) < 0)
                    return fail();
                // A column may reach past the rows placed so far; position then moves up, so that
                // a later batch does not overwrite them.
                if (count > position) position = count;
                break;
            }
            default:
                break;
        }
        written = std::max(written, position);
        if (position > f) return fail();
        p = sub.end;
    }
    // From here the old rows are gone. held_des was fetched before fixed_rebuilt_ changes, so it
    // still describes them.
    ReleaseRecords(fixed_buffer_, fixed_buffer_records_, held_des);
    fixed_buffer_ = nullptr;
    fixed_buffer_records_ = fixed_buffer_capacity_ = 0;
    // Twice the rows plus a little: the record accessor appends the data rows behind them.
    auto* buffer = static_cast<uint8_t*>(calloc(1, 2 * size * f + 8));
    if (!buffer) {
        rows.set_count(f);
        rows.Clear(&des_info_);
        fixed_rebuilt_ = true;
        return -1;
    }
    // A plain byte copy hands over the buffers that variable-length fields point to. They now
    // belong to fixed_buffer_, so rows must not be cleared after this.
    if (f) memcpy(buffer, rows.row(0), size * f);
    fixed_buffer_ = buffer;
    fixed_buffer_records_ = f;
    fixed_buffer_capacity_ = 2 * f;
    fixed_rebuilt_ = true;
    return static_cast<int>(b.end - bytes);
}

// Updates descriptor values in place, one entry after another: a flags byte, a field index, then
// value series. Flag 1 replaces the field's whole list, flag 2 brings one further series that is
// appended to a fresh list or replaces the last of a held one. Flags 3 with count 2 give three
// items; flags 2 on those three items replace item 2 alone.
int CSqlEngineClientImp::DecompressDscDataBlock(const uint8_t* bytes, const uint8_t* end) {
    if (bytes >= end || *bytes != ID_SDBTB_DSC_DATA) return 0;
    Block b;
    if (!ReadBlock(bytes, end, &b)) return -1;
    const uint8_t* p = b.body;
    // Each series has its size in front, and p moves by that size whatever the series decoder
    // used. On success the item takes over s.values, which is why replacing an item later frees
    // them.
    auto read_series = [&](DscDataItem* item) {
        uint32_t size = 0;
        int k = zsql::DecodeUIntVar(p, b.end, &size);
        if (!k || size > static_cast<uint64_t>(b.end - p - k)) return false;
        p += k;
        ValueSeries s;
        if (size == 0 || DeCompressValueSeries(p, p + size, -1, &s) <= 0) return false;
        p += size;
        *item = DscDataItem{s.count, s.values, static_cast<int32_t>(s.extra1),
                            s.type,  s.width,  static_cast<int32_t>(s.extra2)};
        return true;
    };
    while (p < b.end) {
        const uint8_t flags = *p++;
        uint32_t index = 0;
        int k = zsql::DecodeUIntVar(p, b.end, &index);
        if (!k || !dsc_data_ || index >= static_cast<uint32_t>(dsc_fields_num_)) return -1;
        p += k;
        DscData& data = dsc_data_[index];
        bool append = false;
        if (flags & 0x01) {
            uint32_t count = 0;
            // A series takes at least one byte, so a count above the bytes left is corrupt; the
            // check also bounds the allocation below.
            if (!(k = zsql::DecodeUIntVar(p, b.end, &count)) || count > static_cast<uint64_t>(b.end - p))
                return -1;
            p += k;
            ReleaseDscData(&data);
            data = DscData{};
            // The extra slot is for the series that flag 2 may append behind the list, and it
            // keeps the allocation non-empty when count is 0.
            data.items = static_cast<DscDataItem*>(calloc(size_t{count} + 1, sizeof(DscDataItem)));
            if (!data.items) return -1;
            append = true;
            for (uint32_t i = 0; i < count; ++i) {
                if (!read_series(&data.items[i])) return -1;
                // Raised one item at a time, so after a failure the count covers exactly the items
                // that were filled.
                data.count = static_cast<int32_t>(i + 1);
            }
        } else if (data.count == 0) {
            ReleaseDscData(&data);
            data = DscData{};
            data.items = static_cast<DscDataItem*>(calloc(1, sizeof(DscDataItem)));
            if (!data.items) return -1;
            append = true;
        }
        if (flags & 0x02) {
            DscDataItem item{};
            if (!read_series(&item)) return -1;
            if (append) {
                data.items[data.count++] = item;
            } else {
                free(data.items[data.count - 1].values);
                data.items[data.count - 1] = item;
            }
        }
    }
    return static_cast<int>(b.end - bytes);
}

// The parts come in a fixed order: fixed rows, descriptor values, then data rows in the form that
// table_kind_ names. The first two steps return 0 when their block is absent, so the next one
// starts at the same byte. Without a field layout nothing can be decoded, and 0 bytes are taken.
// capacity is the most data rows the table may get.
int CSqlEngineClientImp::DecompressTableBody(const uint8_t* bytes, size_t length, uint32_t capacity) {
    if (!des_info_.fields) return 0;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    int n = DecompressFixedRows(p, end);
    if (n < 0) return -1;
    p += n;
    if (end - p > 1) {
        if ((n = DecompressDscDataBlock(p, end)) < 0) return -1;
        p += n;
    }
    switch (table_kind_) {
        case kTableRowMap:
            n = DecompressRowMapTable(p, end, capacity);
            break;
        case kTableFull:
            n = DecompressFullTable(p, end, capacity);
            break;
        case kTableSeries:
            n = DecompressSeriesTable(p, end, capacity);
            break;
        default:
            n = 0;
    }
    if (n < 0) return -1;
    return static_cast<int>(p + n - bytes);
}

// Works in two passes. The first changes nothing and decides whether the body fits this path; the
// second decodes the changed rows over the held ones, saving each beforehand. Variable-length
// fields rule it out, because the undo restores plain bytes and could not bring back buffers a row
// has given up.
int CSqlEngineClientImp::PatchRowsInPlace(const uint8_t* bytes, const uint8_t* end, uint32_t capacity) {
    if (meta_changed_ || des_info_.has_vfields || !last_buffer_ || last_buffer_records_ > capacity)
        return kNotInPlace;
    // First the whole body is checked: row maps only, no code that moves a row, every held row once.
    const uint8_t* p = bytes;
    uint64_t rows = 0;
    while (end - p >= 2) {
        Block b;
        if (!ReadBlock(p, end, &b)) break;
        if (b.kind != ID_SDBTB_ROW_MAP) return kNotInPlace;
        uint32_t n = 0;
        const int k = zsql::DecodeUIntVar(b.body, b.end, &n);
        const uint64_t code_bytes = (uint64_t{n} * 2 + 7) / 8;
        if (!k || code_bytes > static_cast<uint64_t>(b.end - b.body - k)) return kNotInPlace;
        const uint8_t* codes = b.body + k;
        // Tests four rows per step. In the last byte the mask leaves out codes beyond n: with n =
        // 6 and i = 4 the shift is 2 * (4 - 2) = 4, so the mask is 0xF0 and the padding bits
        // cannot count as moves.
        for (uint32_t i = 0; i < n; i += 4) {
            // The low bit of each 2-bit code marks a moved row.
            const uint8_t moved =
                codes[i / 4] & 0x55 & static_cast<uint8_t>(0xFF << (2 * (4 - std::min(4u, n - i))));
            if (moved) return kNotInPlace;
        }
        rows += n;
        p = b.end;
    }
    // Without moves, row i of the new table is held row i. A different total would mean rows added
    // or dropped, which needs the rebuilding path.
    if (rows != last_buffer_records_) return kNotInPlace;
    const size_t size = static_cast<size_t>(des_info_.record_size);
    // The undo rows go in the first `undone` bytes of a buffer kept from update to update: it grows
    // (zeroed once) and is never cleared, so a row costs one copy, not an insert.
    size_t undone = 0;
    // Each saved entry is a 4-byte row number followed by the row's old bytes. A row is saved at
    // most once per answer, so the order of restoring does not matter.
    auto undo = [&] {
        for (size_t at = 0; at < undone; at += 4 + size) {
            uint32_t row = 0;
            memcpy(&row, undo_.data() + at, 4);
            memcpy(last_buffer_ + row * size, undo_.data() + at + 4, size);
        }
        changed_rows_.clear();
        return -1;
    };
    // Planned once for the whole update: the changed rows are many, the fields few.
    const RecordDecoder decoder(&des_info_, decode_flags_);
    const uint8_t* q = bytes;
    uint32_t first = 0;
    while (q < p) {
        Block b;
        // The results of this and the next read go unchecked because the first pass read the same
        // bytes with success, and p stops at the last block it accepted.
        ReadBlock(q, end, &b);
        uint32_t n = 0;
        const uint8_t* in = b.body + zsql::DecodeUIntVar(b.body, b.end, &n);
        const uint8_t* codes = in;
        in += (uint64_t{n} * 2 + 7) / 8;
        auto changed = [&](uint32_t i) { return (codes[i / 4] >> (6 - 2 * (i % 4))) & 2; };
        // Changed rows of a large table lie apart: the rows a few changes ahead are asked for early.
        constexpr int kRowsAhead = 6;
        uint32_t ahead = 0;
        // Runs its own cursor over the codes and asks for the next changed row on each call. Six
        // calls before the loop build the lead, and one call per changed row keeps it. A prefetch
        // is a hint, so the decoded result does not depend on it.
        auto prefetchNext = [&] {
            for (; ahead < n; ++ahead) {
                if (ahead % 4 == 0 && codes[ahead / 4] == 0) {
                    ahead += 3;
                    continue;
                }
                if (!changed(ahead)) continue;
                const uint8_t* at = last_buffer_ + (first + ahead) * size;
                for (size_t k = 0; k < size; k += 64) __builtin_prefetch(at + k, 1);
                ++ahead;
                return;
            }
        };
        for (int k = 0; k < kRowsAhead; ++k) prefetchNext();
        for (uint32_t i = 0; i < n; ++i) {
            // Four rows kept in one code byte are passed over at once.
            if (i % 4 == 0 && codes[i / 4] == 0) {
                i += 3;
                continue;
            }
            if (!changed(i)) continue;
            prefetchNext();
            const uint32_t row = first + i;
            uint8_t* record = last_buffer_ + row * size;
            const size_t at = undone;
            // Growing may move the buffer, so entries are addressed by offset and the pointers
            // into it are formed after this line.
            if (undo_.size() < at + 4 + size) undo_.resize(std::max(at + 4 + size, 2 * undo_.size()));
            memcpy(undo_.data() + at, &row, 4);
            memcpy(undo_.data() + at + 4, record, size);
            // Counted before decoding: a row that fails halfway is already partly overwritten and
            // has to be restored too. The saved copy also serves as the base, since the record
            // itself is the target.
            undone = at + 4 + size;
            const int m = decoder.Decode(record, undo_.data() + at + 4, in, b.end);
            if (m < 0) return undo();
            in += m;
            changed_rows_.push_back(row);
        }
        // Maps follow one another: after a map of 100 rows, row 0 of the next one is held row 100.
        first += n;
        q = b.end;
    }
    changed_rows_known_ = true;
    data_rebuilt_ = true;
    return static_cast<int>(p - bytes);
}

// Tries the in-place path first and otherwise builds a complete new buffer beside the held rows,
// which the maps refer to. A body of under two bytes leaves the table as it is. Blocks of a kind
// not listed are stepped over by their length.
int CSqlEngineClientImp::DecompressRowMapTable(const uint8_t* bytes, const uint8_t* end, uint32_t capacity) {
    if (end - bytes < 2) return 0;
    // An update that changes rows in their places costs those rows, not the table.
    if (const int n = PatchRowsInPlace(bytes, end, capacity); n != kNotInPlace) return n;
    const uint8_t* p = bytes;
    RowBuffer rows(static_cast<size_t>(des_info_.record_size), capacity);
    bool held_dropped = false;
    bool decoded = false;
    auto fail = [&]() {
        rows.Clear(&des_info_);
        return -1;
    };
    while (end - p >= 2) {
        Block b;
        if (!ReadBlock(p, end, &b)) break;
        switch (b.kind) {
            // Drops the held rows and also whatever this body has built so far; the table then
            // starts again from nothing, and rows can come from batches but no longer from a map.
            case ID_SDBTB_CLEAR:
                DropDataRows();
                held_dropped = true;
                rows.Clear(&des_info_);
                data_rebuilt_ = true;
                break;
            case ID_SDBTB_ROW_MAP:
                if (DecompressRowMap(&rows, b.body, b.end, held_dropped) < 0) return fail();
                decoded = true;
                break;
            case ID_SDBTB_PICTURE:
                if (DecompressPicture(b.body, b.end) < 0) return fail();
                break;
            case ID_SDBTB_NEW_MULTI:
            case ID_SDBTB_NEW_MULTI_BIG: {
                uint32_t count = 0;
                if (DecompressRecordBatch(&rows, b.body, b.end, &count) < 0) return fail();
                decoded = true;
                break;
            }
            default:
                break;
        }
        p = b.end;
    }
    // An empty result is installed when a clear came and a map or batch was decoded. Without a
    // clear, a body that yields no rows, such as one with pictures alone, leaves the held rows in
    // place.
    if (rows.count() > 0 || (decoded && held_dropped)) InstallDataRows(&rows);
    return static_cast<int>(p - bytes);
}

// Made for a table that keeps a stretch of its rows and grows at the end: an optional keep block,
// column changes, a new last row, then batches to append. Unlike the row-map form, an unknown
// block or one that is not used up exactly makes the answer corrupt.
int CSqlEngineClientImp::DecompressSeriesTable(const uint8_t* bytes, const uint8_t* end, uint32_t capacity) {
    if (end - bytes < 2) return 0;
    const uint8_t* p = bytes;
    const size_t size = static_cast<size_t>(des_info_.record_size);
    RowBuffer rows(size, capacity);
    auto fail = [&]() {
        rows.Clear(&des_info_);
        return -1;
    };
    const bool deep = des_info_.has_vfields != 0;
    Block b;
    if (*p == ID_SDBTB_KEEP_ROWS) {
        if (!ReadBlock(p, end, &b)) return -1;
        const uint8_t* q = b.body;
        uint32_t s = 0;
        int32_t c = 0;
        int k = zsql::DecodeUIntVar(q, b.end, &s);
        if (!k) return -1;
        q += k;
        if (!(k = zsql::DecodeIntVar(q, b.end, &c)) || c < 0) return -1;
        const uint32_t kept = static_cast<uint32_t>(c);
        // The kept rows are held rows s to s + c - 1. With 100 rows held, s = 1 and c = 99 give
        // 100, which still fits, and held row 1 becomes row 0.
        if (uint64_t{s} + kept > last_buffer_records_ || kept > capacity || (kept && !rows.Reserve(kept)))
            return -1;
        const RecordDesInfo* held_des = DataRowsDescription();
        const size_t held_size = static_cast<size_t>(held_des->record_size);
        for (uint32_t i = 0; i < kept; ++i) {
            CopyFromOldRecord(rows.row(i), last_buffer_ + (s + i) * held_size, des_info_.fields,
                              des_info_.field_num, des_info_.record_size, meta_changed_, deep,
                              old_des_info_.fields, field_map_);
            rows.set_count(i + 1);
        }
        p = b.end;
        while (end - p >= 2 && *p == ID_SDBTB_COLUMN_INC) {
            if (!ReadBlock(p, end, &b)) return fail();
            q = b.body;
            int16_t field = 0;
            uint32_t unused = 0;
            if (!(k = zsql::DecodeInt16Var(q, b.end, &field))) return fail();
            q += k;
            if (!(k = zsql::DecodeUIntVar(q, b.end, &unused))) return fail();
            q += k;
            // Variable-length values cannot travel as a column: their buffers would be shared.
            if (field < 0 || field >= des_info_.field_num || IsVarFieldType(des_info_.fields[field].type))
                return fail();
            // The columns leave out the last kept row, which has a block of its own below: with 99
            // kept, rows 0 to 97 are changed.
            if (kept > 1 && DeCompressColumnByInc(rows.row(0), static_cast<int>(kept - 1), q, b.end,
                                                  des_info_.record_size, des_info_.fields[field]) < 0)
                return fail();
            p = b.end;
        }
        if (end - p >= 2 && *p == ID_SDBTB_LAST_ROW) {
            if (!ReadBlock(p, end, &b) || kept == 0) return fail();
            uint8_t* record = rows.row(kept - 1);
            // The row already holds values copied by the loop above; they are released before the
            // zeroing would lose the pointers to them.
            ReleaseOnlyVFieldsRecords(record, 1, &des_info_);
            memset(record, 0, size);
            // The base is the last row held, not the last one kept: with 100 held and rows 0 to 49
            // kept, row 49 is decoded against held row 99.
            const uint8_t* held = last_buffer_ + (last_buffer_records_ - 1) * held_size;
            int m = meta_changed_ ? DeCompressRecordByInc(record, nullptr, &des_info_, held, &old_des_info_,
                                                          field_map_, b.body, b.end, decode_flags_)
                                  : DeCompressRecordByInc(record, held, &des_info_, nullptr, nullptr, nullptr,
                                                          b.body, b.end, decode_flags_);
            if (m < 0) return fail();
            p = b.end;
        }
    }
    bool cleared = false;
    while (end - p >= 2 && rows.count() <= capacity) {
        if (!ReadBlock(p, end, &b)) return fail();
        int m = 0;
        switch (b.kind) {
            case ID_SDBTB_NEW_MULTI:
            case ID_SDBTB_NEW_MULTI_BIG: {
                uint32_t count = 0;
                m = DecompressRecordBatch(&rows, b.body, b.end, &count);
                break;
            }
            case ID_SDBTB_PICTURE:
                m = DecompressPicture(b.body, b.end);
                break;
            case ID_SDBTB_CLEAR:
                DropDataRows();
                rows.Clear(&des_info_);
                cleared = true;
                data_rebuilt_ = true;
                // A clear block reports its whole body as used, so it passes the exact-length
                // check below.
                m = static_cast<int>(b.end - b.body);
                break;
            default:
                return fail();
        }
        if (m < 0 || b.body + m != b.end) return fail();
        p = b.end;
    }
    if (rows.count() > 0 || cleared) InstallDataRows(&rows);
    return static_cast<int>(p - bytes);
}

// Builds the table from the answer alone, with no reference to held rows. They are replaced after
// the body has decoded, so a corrupt one leaves them as they were. Reading stops once capacity
// rows are there, and the return value then covers the blocks read up to that point.
int CSqlEngineClientImp::DecompressFullTable(const uint8_t* bytes, const uint8_t* end, uint32_t capacity) {
    // Here an empty body means an empty table, whereas the row-map and series forms keep their
    // rows in that case.
    if (end - bytes < 2) {
        DropDataRows();
        data_rebuilt_ = true;
        return 0;
    }
    const uint8_t* p = bytes;
    RowBuffer rows(static_cast<size_t>(des_info_.record_size), capacity);
    auto fail = [&]() {
        rows.Clear(&des_info_);
        return -1;
    };
    Block b;
    while (end - p >= 2 && rows.count() < capacity) {
        if (!ReadBlock(p, end, &b)) return fail();
        int m = 0;
        switch (b.kind) {
            case ID_SDBTB_RECORD: {
                const uint32_t at = rows.count();
                if (!rows.Reserve(at + 1)) return fail();
                // The base is the row just before in the new buffer, or none for row 0. Both row
                // addresses are taken after Reserve, which may have to grow the buffer.
                m = DeCompressRecordByInc(rows.row(at), at ? rows.row(at - 1) : nullptr, &des_info_, nullptr,
                                          nullptr, nullptr, b.body, b.end, decode_flags_);
                if (m >= 0) rows.set_count(at + 1);
                break;
            }
            case ID_SDBTB_NEW_MULTI:
            case ID_SDBTB_NEW_MULTI_BIG: {
                uint32_t count = 0;
                m = DecompressRecordBatch(&rows, b.body, b.end, &count);
                break;
            }
            case ID_SDBTB_PICTURE:
                m = DecompressPicture(b.body, b.end);
                break;
            default:
                return fail();
        }
        // A decoder that stops short of the block's end has misread it, so a partly used block is
        // refused as well.
        if (m < 0 || b.body + m != b.end) return fail();
        p = b.end;
    }
    if (rows.count() > 0) InstallDataRows(&rows);
    return static_cast<int>(p - bytes);
}

}  // namespace tables
