// Batches of records, the column codec, value series, the plain record form and descriptions (see
// TableCodec.h).
// Sections: batches; column codec; value series; plain record form; descriptions.
#include "tables/TableCodecHelpers.h"

namespace tables {

// Batches

int CompressRecordsByInc(const RecordDesInfo* description, uint8_t* out, size_t capacity,
                         const uint8_t** records, int* count, std::vector<uint8_t>* saved) {
    // Encodes records in pointer mode until the input runs out or the space left in out falls
    // below the worst case for one record. *records and *count advance with each record, so after
    // a full buffer the caller can call again with a fresh one and continue where this call
    // stopped.
    if (!description || !records || !count) return 0;
    const size_t size = static_cast<size_t>(description->record_size);
    const size_t bound = RecordEncodeBound(description, kCodecPointerMode);
    const int bm = description->field_num / 8 + 1;
    // A saved row of the wrong size, such as an empty vector on the first call, counts as no
    // predecessor, so the first record is then encoded against null.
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
    // Copies the last encoded row into saved, so the next batch can start from it even if the
    // caller's records are gone. When no record was encoded, previous is still null or saved's own
    // data, and saved stays as it was.
    if (saved && previous && previous != saved->data()) saved->assign(previous, previous + size);
    return static_cast<int>(written);
}

// Decodes up to count rows, each as a change against the one before, and returns the number kept.
// The first skip records must still be decoded because later ones build on them, but they share a
// slot. With skip 2, count 3 and five records, records 0, 1 and 2 go into slot 0 in turn, then 3
// and 4 into slots 1 and 2, and the result is 3.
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
        // While records are being skipped, the next one is decoded into the same slot, so previous
        // and slot are then the same memory and the row is updated in place.
        previous = slot;
        if (skip > 0)
            --skip;
        else
            ++rows;
    }
    return rows;
}

// Encodes a contiguous block of rows, the first against previous and each later one against its
// neighbour. There is no capacity argument: the caller must provide room for all count rows.
// DeCompressRowsByInc has to be given the same previous row and the same options.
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
        // A result of 0 means the row equals its predecessor. Its zero bitmap still occupies bm
        // bytes, which keeps one entry per row in the stream; with 16 fields bm is 16 / 8 + 1 = 3.
        written += n ? n : bm;
        previous = row;
    }
    return written;
}

// Decodes rows until the input is used up and returns the bytes consumed, with the row total in
// *row_count. It is all or nothing: a bad row, or input left over once capacity rows are filled,
// gives kCodecFailed and a row count of 0. Empty input succeeds with no rows.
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
    // Both breaks above leave p short of end, so this one test covers a failed row and a full
    // target. Outside pointer mode the var-field memory of the completed rows is released here,
    // because the caller is told there are no rows and could not release it.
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
// Checks that the field and its flag byte lie inside a row, since the column functions index rows
// directly by these offsets. The sum is taken in 64 bits so that two large ints cannot overflow.
// Offset 12 with width 8 fits a 20-byte row but not a 16-byte one.
bool ColumnFits(const TableFieldBaseInfo& field, int row_size) {
    return field.offset >= 0 && field.width >= 0 && row_size > 0 &&
           static_cast<int64_t>(field.offset) + field.width <= row_size &&
           (!field.has_flag || field.flag_offset < static_cast<uint32_t>(row_size));
}
}  // namespace

// Encodes one field of all rows as a bitmap, then the cells, then one raw flag byte per row if the
// field has flags. Each cell is coded against the same field in the row above, and row 0 against
// zeros. It returns the bytes written, or 0 when there are no rows or the field does not fit the
// row. The caller must size out.
int CompressColumnByInc(const uint8_t* rows, int row_count, uint8_t* out, int row_size,
                        const TableFieldBaseInfo& field, int64_t* dict_list, int* dict_count) {
    if (row_count <= 0 || !ColumnFits(field, row_size)) return 0;
    const int t = FieldTypeCode(field.type);
    const int bm = BitmapBytes(row_count);
    memset(out, 0, static_cast<size_t>(bm));
    int p = bm;
    // Starts at row_count, the first index after the rows' own bits, and is passed by address to
    // every cell call. The decoder has to start from the same value and visit the rows in the same
    // order.
    int shortcut = row_count;
    const uint8_t* zero = ZeroBytes(static_cast<size_t>(field.width));
    for (int r = 0; r < row_count; ++r) {
        const uint8_t* value = rows + static_cast<size_t>(r) * row_size + field.offset;
        const uint8_t* before = r ? value - row_size : zero;
        p += CompressCellByInc(value, before, out + p, out, r, bm * 8, &shortcut, t, field.width,
                               kCodecExactPrices, 1, true);
        if (t == kFieldThumbnail) p += CompressTnail(value, before, field, out + p, out, r);
        // Collects a dictionary index whenever it differs from the row above, not just once per
        // distinct value. Indexes 0, 5, 5, 7, 5 append 5, 7, 5: the leading 0 equals the zero
        // predecessor, and the second 5 follows a 7. Entries are added after the *dict_count
        // already there, so the list may need room for row_count more.
        if (t == kFieldDictIndex && dict_list && dict_count &&
            LoadValue(value, t, field.width) != LoadValue(before, t, field.width))
            dict_list[(*dict_count)++] = LoadValue(value, t, field.width);
    }
    if (field.has_flag)
        for (int r = 0; r < row_count; ++r)
            out[p++] = rows[static_cast<size_t>(r) * row_size + field.flag_offset];
    return p;
}

// Reverses CompressColumnByInc by writing the field, and its flag if present, into every row and
// leaving the other bytes of the rows alone. Each cell is rebuilt from the row above, so rows must
// be decoded top to bottom. It returns the bytes read; rows handled before a failure stay written.
int DeCompressColumnByInc(uint8_t* rows, int row_count, const uint8_t* in, const uint8_t* end, int row_size,
                          const TableFieldBaseInfo& field) {
    if (row_count < 0 || !ColumnFits(field, row_size)) return kCodecFailed;
    if (row_count == 0) return 0;
    const int t = FieldTypeCode(field.type);
    const int bm = BitmapBytes(row_count);
    // The bitmap length follows from row_count alone, so a wrong row count would shift everything
    // after it. Its presence is checked before any cell call reads a bit.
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
            // For thumbnails, the row's bit tells whether encoded data follows. A clear bit means
            // the value equals the one above, which is copied and takes no further input.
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
        // Flags are stored whole, one byte per row, so a single length check covers the loop
        // below.
        if (end - p < row_count) return kCodecFailed;
        for (int r = 0; r < row_count; ++r)
            rows[static_cast<size_t>(r) * row_size + field.flag_offset] = *p++;
    }
    return static_cast<int>(p - in);
}

// ---------------------------------------------------------------------------------------------------
// Value series

namespace {
// Encoder and decoder both choose the form with this test, so it may depend on nothing but the
// type and option byte stored in the head. The array-form bit overrides the step form for time
// types.
bool UsesTimeSteps(int type, uint8_t option) {
    return IsTimeType(type & 0xFF) && !(option & kSeriesArrayForm);
}

// Codes the values like a column whose rows are exactly one value wide: a bitmap, then each value
// against the one before it, the first against zeros.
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
    // The first three bytes are kept for the block length and run count, which are known only at
    // the end. Each run is then a start value, a step in units and a repeat count. With a unit of
    // 1000, the values 1000, 2000, 3000, 7000 become the runs (1000, 1, 2) and (7000, 0, 0). No
    // values at all give a 3-byte block with zero runs.
    size_t p = 3;
    int runs = 0;
    for (uint32_t i = 0; i < count;) {
        uint64_t start = LoadFieldBits(values + static_cast<size_t>(i) * 8, 8);
        int64_t step = 0;
        uint32_t repeats = 0;
        if (i + 1 < count) {
            uint64_t next = LoadFieldBits(values + static_cast<size_t>(i + 1) * 8, 8);
            int64_t diff = static_cast<int64_t>(next & kMask48) - static_cast<int64_t>(start & kMask48);
            // A run changes just the low 48 bits, so the top 16 must match, and the difference
            // must be a whole number of units or the decoder could not rebuild it. Otherwise the
            // value forms a run of its own with step 0 and no repeats.
            if ((next >> 48) == (start >> 48) && diff % unit == 0) {
                step = diff / unit;
                repeats = 1;
                uint64_t last = next;
                for (uint32_t j = i + 2; j < count; ++j) {
                    uint64_t v = LoadFieldBits(values + static_cast<size_t>(j) * 8, 8);
                    // Each value is compared with its direct neighbour in raw difference, so the
                    // run ends at the first change of pace or of the top 16 bits. That value then
                    // starts the next run.
                    if ((v >> 48) != (start >> 48) ||
                        static_cast<int64_t>(v & kMask48) - static_cast<int64_t>(last & kMask48) != diff)
                        break;
                    last = v;
                    ++repeats;
                }
            }
        }
        // The run count is stored in one byte, so a 256th run abandons the step form and the
        // caller switches to the array form.
        if (++runs > 255) return -1;
        p += static_cast<size_t>(zsql::EncodeInt64Var(out + p, static_cast<int64_t>(start)));
        p += static_cast<size_t>(zsql::EncodeInt64Var(out + p, step));
        p += static_cast<size_t>(zsql::EncodeUIntVar(out + p, repeats));
        // The limit is tested after the run is written, so out needs room for one run beyond
        // limit. The 0xFFFF test keeps the length within its two header bytes.
        if (p > limit || p > 0xFFFF) return -1;
        i += 1 + repeats;
    }
    out[0] = static_cast<uint8_t>(p);
    out[1] = static_cast<uint8_t>(p >> 8);
    out[2] = static_cast<uint8_t>(runs);
    return static_cast<int>(p);
}
}  // namespace

// Writes a head of count, width, low byte of the type, extra1, option and, if flagged, extra2,
// followed by the values in step or array form. Out must hold ValueSeriesEncodeBound bytes, as
// nothing here checks its size.
int CompressValueSeries(const uint8_t* values, uint32_t count, uint32_t width, int32_t type, uint32_t extra1,
                        uint32_t extra2, uint8_t option, uint8_t* out) {
    int p = zsql::EncodeUIntVar(out, count);
    p += zsql::EncodeUIntVar(out + p, width);
    p += zsql::EncodeIntVar(out + p, type & 0xFF);
    p += zsql::EncodeUIntVar(out + p, extra1);
    // The position of the option byte is remembered because the form is settled only after the
    // step attempt.
    const int option_at = p++;
    out[option_at] = option;
    if (option & kSeriesExtra2) p += zsql::EncodeUIntVar(out + p, extra2);
    if (UsesTimeSteps(type, option)) {
        int n = width == 8 ? EncodeTimeSteps(values, count, type & 0xFF, size_t{count} + 32, out + p) : -1;
        if (n >= 0) return p + n;
        // The step attempt failed or the width is not 8, so the stored option is changed to make
        // the decoder read the array form. The array is written from the same p and overwrites
        // whatever the attempt left there.
        out[option_at] = option | kSeriesArrayForm;
    }
    return p + EncodeSeriesArray(values, count, width, type & 0xFF, out + p);
}

size_t ValueSeriesEncodeBound(uint32_t count, uint32_t width, int32_t type) {
    // Head, a time-step attempt that may overshoot by one run, or the array form.
    size_t steps = size_t{count} + 32 + 32;
    size_t array = static_cast<size_t>(BitmapBytes(static_cast<int>(count))) +
                   size_t{count} * CellBound(type & 0xFF, static_cast<int>(width));
    // The larger of the two is enough, not the sum, because a failed step attempt is overwritten
    // by the array. The added 32 is for the head. For 100 values the step side is 100 + 32 + 32 =
    // 164.
    return 32 + (steps > array ? steps : array);
}

// Parses one series and returns the bytes read, or the caller's fallback value on any failure. The
// series is cleared first and filled only at the end, so after a failure it holds no buffer. On
// success series->values comes from calloc, and whoever takes the series must release it with
// free.
int DeCompressValueSeries(const uint8_t* in, const uint8_t* end, int fallback, ValueSeries* series) {
    *series = ValueSeries{};
    uint32_t count = 0, width = 0, extra1 = 0, extra2 = 0;
    int32_t type = 0;
    const uint8_t* p = in;
    int n;
    // The decoders return the bytes they used, and 0 when they could not read a value, so each
    // head field is checked before p moves on.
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
    // The product of two 32-bit numbers fits in 64 bits, so the size limit is tested on the true
    // value. Width 0 with a nonzero count is refused because its size of 0 would pass the limit
    // for any count.
    const uint64_t bytes = uint64_t{count} * width;
    if (width > 0xFFFF || bytes > kSeriesMaxBytes || (width == 0 && count > 0)) return fallback;
    const bool steps = UsesTimeSteps(type, option);
    // Each array value takes at least one bitmap bit: refuse counts the input cannot hold.
    if (!steps && count > static_cast<uint64_t>(end - p) * 8) return fallback;
    // The extra 128 bytes mean that an empty series also gets a real, non-null buffer. The memory
    // starts as zeros, so positions that no run reaches read as 0.
    auto* values = static_cast<uint8_t*>(calloc(static_cast<size_t>(bytes) + 128, 1));
    if (!values) return fallback;
    const int t = type & 0xFF;
    if (steps) {
        if (end - p < 3) {
            free(values);
            return fallback;
        }
        // The block length is little-endian and includes its own three header bytes, so a value
        // below 3 is refused. Bytes 0x10 0x01 mean 272.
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
            // Each read depends on the one before, so a failure in any of the three leaves c at 0
            // and a single test catches it.
            int a = zsql::DecodeInt64Var(q, limit, &start);
            int b = a ? zsql::DecodeInt64Var(q + a, limit, &step) : 0;
            int c = b ? zsql::DecodeUIntVar(q + a + b, limit, &repeats) : 0;
            // Filled is 64 bits wide, so the sum cannot wrap even with the largest repeat count,
            // and a run that would write past count values is refused before anything is stored.
            if (!c || filled + 1 + repeats > count) {
                free(values);
                return fallback;
            }
            q += a + b + c;
            uint64_t v = static_cast<uint64_t>(start);
            StoreFieldBits(values + filled * width, v, static_cast<int>(width));
            ++filled;
            for (uint32_t k = 0; k < repeats; ++k, ++filled) {
                // The top 16 bits are kept while the low 48 move by one step, wrapping within 48
                // bits. Unsigned arithmetic also handles negative steps: step -1 with a unit of
                // 1000 turns 7000 into 6000.
                v = (v & ~kMask48) | ((v + static_cast<uint64_t>(step) * unit) & kMask48);
                StoreFieldBits(values + filled * width, v, static_cast<int>(width));
            }
        }
        // Continues at the end given by the block length, not where the last run stopped, so
        // leftover bytes in the block are skipped.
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
// The size of the length prefix depends on the fixed record size, not on the encoded length, so
// both sides know it from the description alone. Records of 65536 bytes or more get no prefix.
int PrefixBytes(int record_size) {
    return record_size < 256 ? 1 : (record_size < 65536 ? 2 : 0);
}
}  // namespace

// Writes one record without reference to any other: a total length, the fields in description
// order, then the raw flag bytes. There are no field markers, so the decoder needs the same
// description and pointer mode. It returns the length including the prefix. Out must be large
// enough, as the function has no capacity argument.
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
                // Dates are stored as a distance from 20000101 to keep the number small: 20240315
                // becomes 240214. The subtraction is unsigned because an odd stored value could
                // overflow a signed one.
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
                // The low 48 bits are divided by the type's unit, so anything finer is dropped:
                // with a unit of 1000, 5250 is sent as 5 and comes back as 5000. The top 16 bits
                // travel separately as a tag.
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
                // Type 17 values are coded as the difference from the previous type 17 field of
                // the same record, starting at 0, so 1000 and 1010 are sent as 1000 and 10. Type
                // 18 does the same with its own running value, so the two kinds can be mixed
                // freely.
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
                // Pointer mode writes the field's pointer form, and the other mode its network
                // form. A type that is neither listed above nor carried here writes nothing, and
                // the decoder likewise reads nothing for it.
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
    // The encoded form can be longer than the fixed record, so its length may not fit the chosen
    // prefix. That is found only after out has been written, and the caller must ignore those
    // bytes. A length of 260 in a two-byte prefix is stored as 4, 1.
    if ((prefix == 1 && p > 0xFF) || (prefix == 2 && p > 0xFFFF)) return kCodecFailed;
    if (prefix >= 1) out[0] = static_cast<uint8_t>(p);
    if (prefix == 2) out[1] = static_cast<uint8_t>(p >> 8);
    return p;
}

// Reads one record written by EncodeRecord2Net into target and returns the bytes it occupied.
// Input that ends cleanly between fields is accepted, and the remaining fields and flags of target
// keep their old contents, so the caller should prepare target beforehand. A field cut off in the
// middle is a failure.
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
        // Narrowing end to this record stops its fields from reading into the next one.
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
                    // Must mirror the encoder's running difference: the sum is kept across fields
                    // and moves only on a successful read.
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
                    // The descriptor is stored even when decoding failed, so the cleanup below
                    // finds what the decoder left and not old bytes in target. A negative result
                    // is then turned into 0, the code for a field that is cut short.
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
    // Flags are read only after every field was handled and if bytes remain; a record that ends
    // right after its fields is valid without them.
    if (!failed && i == description->field_num && description->flag_size > 0 && p < end) {
        if (end - p < description->flag_size) {
            failed = true;
        } else {
            memcpy(target + description->flag_offset, p, static_cast<size_t>(description->flag_size));
            p += description->flag_size;
        }
    }
    if (failed) {
        // The loop increment has already moved i past the failing field, so the range below i
        // includes it. In pointer mode nothing is released.
        if (!(options & kCodecPointerMode))
            for (int j = 0; j < i; ++j)
                if (IsVarFieldType(description->fields[j].type))
                    ReleaseVFieldAt(target + description->fields[j].offset);
        return kCodecFailed;
    }
    // With a prefix the stated length is returned, even if the fields used less, so the next
    // record is found by the length alone.
    return prefix ? static_cast<int>(total) : static_cast<int>(p - in);
}

int EncodeRecords2Net(const RecordDesInfo* description, uint8_t* out, size_t capacity,
                      const uint8_t** records, int* count) {
    if (!description || !records || !count) return 0;
    const size_t size = static_cast<size_t>(description->record_size);
    // RecordEncodeBound does not count the length prefix, so its largest size of 2 is added here.
    const size_t bound = RecordEncodeBound(description, kCodecPointerMode) + 2;
    size_t written = 0;
    while (*count > 0 && capacity - written >= bound) {
        int n = EncodeRecord2Net(description, *records, out + written, kCodecPointerMode);
        // A record that cannot be encoded stops the batch without being counted, so *records still
        // points at it and *count stays above 0, just as with a full buffer.
        if (n < 0) break;
        written += static_cast<size_t>(n);
        *records += size;
        --*count;
    }
    return static_cast<int>(written);
}

// Decodes plain records in pointer mode and returns the number of rows kept. Skipped records are
// decoded too, to find where the next one starts, and each is overwritten by its successor because
// rows does not advance.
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
        // Zero is an error here as well: a record without a prefix can use no bytes, and the loop
        // would then stay at the same position.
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
    // Adds up the worst case for one record from the description alone, without looking at data.
    // The batch encoders compare it with the space left before each record, so it must grow along
    // with any change that makes the encoding longer.
    if (!description) return 0;
    const int fields = description->field_num;
    size_t bound = static_cast<size_t>(fields / 8 + 1);
    if (description->flag_size > 0)
        bound += static_cast<size_t>(
                     BitmapBytes(fields > description->flag_size ? fields : description->flag_size)) +
                 static_cast<size_t>(fields > description->flag_size ? fields : description->flag_size);
    // Var fields add a fixed amount that depends on the mode, because the description does not
    // know how long their contents are.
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

// Checks a description before use. The record functions add field offsets to row pointers without
// testing them, so one that fails here could make them read or write outside the row. A
// description with no fields passes even if its field pointer is null.
bool RecordDesIsValid(const RecordDesInfo* d) {
    if (!d || d->field_num < 0 || d->record_size < 0 || (d->field_num > 0 && !d->fields)) return false;
    // The flag offset matters only when there are flags, so it is not examined for a flag_size of
    // 0. The sum is 64-bit to avoid int overflow.
    if (d->flag_size < 0 ||
        (d->flag_size > 0 &&
         (d->flag_offset < 0 || static_cast<int64_t>(d->flag_offset) + d->flag_size > d->record_size)))
        return false;
    for (int i = 0; i < d->field_num; ++i) {
        const TableFieldBaseInfo& f = d->fields[i];
        if (f.offset < 0 || f.width < 0 || static_cast<int64_t>(f.offset) + f.width > d->record_size)
            return false;
        if (f.has_flag && f.flag_offset >= static_cast<uint32_t>(d->record_size)) return false;
        // A var field holds a whole VFieldDef inside the row, so a narrower field would let loads
        // and stores spill into its neighbours.
        if (IsVarFieldType(f.type) && f.width < static_cast<int>(sizeof(VFieldDef))) return false;
        // The points inside a thumbnail may not be thumbnails themselves, so nesting stops at one
        // level.
        if (FieldTypeCode(f.type) == kFieldThumbnail && ThumbnailPointWidth(f) > 0 &&
            ThumbnailPointType(f) == kFieldThumbnail)
            return false;
    }
    return true;
}

}  // namespace tables
