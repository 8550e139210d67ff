// Column-table bodies: columns kept, slid or brought new, the style index and the descriptor fields.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tables/AnswerFormat.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/ColFieldInfo.h"
#include "tables/ColumnValues.h"
#include "tables/TableCodec.h"
#include "zsql/codec.h"

namespace tables {

namespace {

// Every column of one answer together may not allocate more than this.
constexpr size_t kColumnBudget = size_t{512} << 20;
// With widths capped at 65535 and row counts of 32 bits, rows times width stays below 2^48, so the
// 64-bit size sums in HandleNewCols and TakeOverColumn cannot wrap.
constexpr int32_t kMaxColumnWidth = 0xFFFF;

bool IsVarColumn(const ColTableFieldInfo& c) {
    return IsVarFieldType(c.type);
}

// A column description this decoder can hold values for.
bool ColumnIsUsable(const ColTableFieldInfo& c) {
    if (c.width <= 0 || c.width > kMaxColumnWidth) return false;
    // A cell of such a column holds a whole VFieldDef, so a narrower cell would let one row's
    // descriptor spill into the next row.
    if (IsVarColumn(c) && c.width < static_cast<int32_t>(sizeof(VFieldDef))) return false;
    // DecodeIntColumn writes four bytes into each row whatever the width is.
    if (c.type == kFieldStyleIndex && c.width < 4) return false;
    return true;
}

// Releases what the variable-length cells of rows first to first + count - 1 hold. Fixed columns,
// missing arrays and counts of zero or less are left alone. The descriptor is stored back after
// its release, so a later sweep over the same rows meets the released form and not the old one.
void ReleaseVarRows(ColTableFieldInfo* c, int64_t first, int64_t count) {
    if (!IsVarColumn(*c) || !c->values) return;
    for (int64_t i = first; i < first + count; ++i) {
        uint8_t* at = c->values + static_cast<size_t>(i) * static_cast<size_t>(c->width);
        VFieldDef v = LoadVField(at);
        VFieldRelease(&v);
        StoreVField(at, v);
    }
}

// Flags (when the column has them) then values of `count` rows at `first`.
bool DecodeColumnRows(ColTableFieldInfo* c, uint32_t first, uint32_t count, const uint8_t** p,
                      const uint8_t* end) {
    // `*p` moves past each part that decodes, so after a failure in the values it may already
    // stand behind the flags. Callers give up on the whole answer then and do not read on from it.
    const size_t w = static_cast<size_t>(c->width);
    if (c->has_flags) {
        // The flag bytes are in the input even when the column has no array for them, so they are
        // decoded with a null target just to step over them.
        int n = DecodeColumnFlags(*p, end, c->flags ? c->flags + first : nullptr, count);
        if (n < 0) return false;
        *p += n;
    }
    int n = c->type == kFieldStyleIndex
                ? DecodeIntColumn(*p, end, c->values + first * w, c->width, count)
                : DecodeColumnValues(*p, end, c->values + first * w, c->width, c->type, count);
    if (n < 0) return false;
    *p += n;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

int DecodeIntColumn(const uint8_t* in, const uint8_t* end, uint8_t* values, int width, uint32_t count) {
    // The input is a bitmap with one bit per row, then one signed difference for each set bit. A
    // clear bit repeats the running sum: bits 1, 0, 1 with differences 5 and 2 give rows 5, 5, 7.
    // Returns the bytes used, or -1 when the input is cut short.
    if (count == 0) return 0;
    // Widened before adding 7, as a 32-bit count near its maximum would wrap to a tiny bitmap size
    // and pass the length check.
    const uint64_t bm = (uint64_t{count} + 7) / 8;
    if (bm > static_cast<uint64_t>(end - in)) return -1;
    const uint8_t* p = in + bm;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (BitmapGet(in, static_cast<int>(i))) {
            int32_t d = 0;
            int n = zsql::DecodeIntVar(p, end, &d);
            if (!n) return -1;
            p += n;
            // Summed as unsigned so that a difference that overflows wraps around instead of being
            // undefined behaviour.
            sum += static_cast<uint32_t>(d);
        }
        // Copied bytewise because an arbitrary width may leave the cell unaligned. Bytes of the
        // cell beyond the fourth are not written.
        memcpy(values + static_cast<size_t>(i) * static_cast<size_t>(width), &sum, 4);
    }
    return static_cast<int>(p - in);
}

// Same layout as DecodeIntColumn, but a set bit brings a byte that replaces the current flag
// instead of adding to it: bits 1, 0, 1 with bytes 4 and 9 give 4, 4, 9. `flags` may be null, and
// the return value still tells how many bytes to skip.
int DecodeColumnFlags(const uint8_t* in, const uint8_t* end, uint8_t* flags, uint32_t count) {
    if (count == 0) return 0;
    const uint64_t bm = (uint64_t{count} + 7) / 8;
    if (bm > static_cast<uint64_t>(end - in)) return -1;
    const uint8_t* p = in + bm;
    uint8_t flag = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (BitmapGet(in, static_cast<int>(i))) {
            if (p >= end) return -1;
            flag = *p++;
        }
        if (flags) flags[i] = flag;
    }
    return static_cast<int>(p - in);
}

int DecodeColumnValues(const uint8_t* in, const uint8_t* end, uint8_t* values, int width, int32_t type,
                       uint32_t count) {
    // An exhausted input is not an error here: the rows keep what the array already holds, which
    // is zeros in the calloc'ed arrays the callers pass.
    if (count == 0 || in >= end) return 0;
    const uint64_t bm = (uint64_t{count} + 7) / 8;
    if (bm > static_cast<uint64_t>(end - in)) return -1;
    const uint8_t* p = in + bm;
    const size_t w = static_cast<size_t>(width);
    const int t = FieldTypeCode(type);
    const bool var = IsVarFieldType(type);
    // Stands in for the row before the first one, so each run of rows decodes from zeros and never
    // from a row that lies above it in the array.
    std::vector<uint8_t> zero(w, 0);
    // Shared by all cells of the run: DeCompressCellByInc gets its address each time, so it must
    // not be reset inside the loop.
    int shortcut = static_cast<int>(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* row = values + i * w;
        const uint8_t* before = i ? row - w : zero.data();
        int n;
        if (var) {
            VFieldDef v{};
            n = DecodeVFieldByBit(&v, p, end, in, static_cast<int>(i));
            if (n >= 0) StoreVField(row, v);
        } else {
            // The row starts as a copy of its predecessor, so whatever the cell decoder leaves
            // untouched repeats the value above.
            memcpy(row, before, w);
            // bm * 8 is the bitmap size in bits, rounded up to whole bytes: 10 rows take 2 bytes,
            // so 16 is passed and not 10.
            n = DeCompressCellByInc(row, before, p, end, in, static_cast<int>(i), static_cast<int>(bm * 8),
                                    &shortcut, t, width, kCodecExactPrices, 1, true);
        }
        if (n < 0) {
            // Row i was never stored, so only the rows before it own anything. They are released
            // here because HandleNewCols frees the array on failure without visiting its cells.
            if (var)
                for (uint32_t j = 0; j < i; ++j) {
                    VFieldDef v = LoadVField(values + j * w);
                    VFieldRelease(&v);
                    StoreVField(values + j * w, v);
                }
            return -1;
        }
        p += n;
    }
    return static_cast<int>(p - in);
}

// ---------------------------------------------------------------------------------------------------

void CSqlEngineClientImp::ReleaseColumns(std::vector<ColTableFieldInfo>* columns) {
    // The cells go first, since their descriptors live inside the value array that
    // ReleaseColFieldInfo is given next.
    for (ColTableFieldInfo& c : *columns) {
        ReleaseVarRows(&c, 0, c.values ? c.row_count : 0);
        ReleaseColFieldInfo(&c);
    }
    columns->clear();
}

// Reads one column description and its `rows` rows, and returns the bytes used or -1. The column
// is appended to `target` only once it is complete, so a failure leaves `target` as it was. The
// array pointers are copied into that entry, which owns them from then on.
int CSqlEngineClientImp::HandleNewCols(const uint8_t* bytes, size_t length, uint32_t rows,
                                       std::vector<ColTableFieldInfo>* target) {
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    ColTableFieldInfo c{};
    int n = DecodeColFieldInfo(p, length, &c);
    if (n < 0) return -1;
    p += n;
    // A negative width counts as zero here, as the cast would turn it into a huge number;
    // ColumnIsUsable then rejects it. The extra `rows` in the budget test pays for one flag byte
    // per row, charged whether or not the column has flags: 1000 rows of width 8 cost 9000 bytes.
    const uint64_t bytes_needed = uint64_t{rows} * static_cast<uint64_t>(c.width > 0 ? c.width : 0);
    // Each row takes at least a bitmap bit: a row count the input cannot hold is corrupt.
    if (!ColumnIsUsable(c) || bytes_needed + rows > column_budget_ ||
        (rows && uint64_t{rows} > uint64_t(end - p) * 8)) {
        ReleaseColFieldInfo(&c);
        return -1;
    }
    column_budget_ -= static_cast<size_t>(bytes_needed + rows);
    // calloc rather than malloc, because DecodeColumnValues leaves the rows unwritten when the
    // input is used up. At least one byte is asked for, since a zero-sized request may return null
    // and would look like a failed allocation.
    c.values = static_cast<uint8_t*>(calloc(bytes_needed ? static_cast<size_t>(bytes_needed) : 1, 1));
    if (c.has_flags && c.type != kFieldStyleIndex)
        c.flags = static_cast<uint8_t*>(calloc(rows ? rows : 1, 1));
    if (!c.values || (c.has_flags && c.type != kFieldStyleIndex && !c.flags)) {
        ReleaseColFieldInfo(&c);
        return -1;
    }
    if (rows) {
        int m;
        if (c.type == kFieldStyleIndex) {
            m = DecodeIntColumn(p, end, c.values, c.width, rows);
        } else {
            if (c.has_flags) {
                if ((m = DecodeColumnFlags(p, end, c.flags, rows)) < 0) {
                    ReleaseColFieldInfo(&c);
                    return -1;
                }
                p += m;
            }
            m = DecodeColumnValues(p, end, c.values, c.width, c.type, rows);
        }
        // No cells need releasing: DecodeColumnValues has already released the rows it stored
        // before it failed.
        if (m < 0) {
            ReleaseColFieldInfo(&c);
            return -1;
        }
        p += m;
    }
    // The column holds the rows it was given, so that later sliding updates find them.
    c.row_count = rows;
    target->push_back(c);
    return static_cast<int>(p - bytes);
}

// Reads records of key, length and bytes until the input ends, and adds them to pictures_. A key
// that is already held keeps its first entry, and the new bytes are only skipped. On -1 the
// entries added so far stay in the table.
int CSqlEngineClientImp::DecompressSytelIndex(const uint8_t* bytes, size_t length) {
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    while (p < end) {
        uint32_t key = 0, n = 0;
        int k = zsql::DecodeUIntVar(p, end, &key);
        if (!k) return -1;
        p += k;
        // `k` must be set by the left operand before the right one uses it: the length is compared
        // with what remains behind its own encoding.
        if (!(k = zsql::DecodeUIntVar(p, end, &n)) || n > static_cast<uint64_t>(end - p - k)) return -1;
        p += k;
        if (!pictures_ && !(pictures_ = inthash_new())) return -1;
        void* held = nullptr;
        if (inthash_get(pictures_, key, &held) != kIntHashOk) {
            auto* entry = static_cast<BinaryEntry*>(malloc(sizeof(BinaryEntry)));
            // One byte more than the length, for the terminating zero; this also keeps the request
            // above zero when the picture is empty.
            auto* data = static_cast<uint8_t*>(malloc(size_t{n} + 1));
            if (!entry || !data) {
                free(entry);
                free(data);
                return -1;
            }
            memcpy(data, p, n);
            data[n] = 0;
            *entry = BinaryEntry{n, data};
            // The table did not take the entry, so it is freed here and decoding goes on with the
            // next record.
            if (inthash_put(pictures_, key, entry) != kIntHashOk) FreeBinaryEntry(entry, nullptr);
        }
        p += n;
    }
    return static_cast<int>(p - bytes);
}

// Brings a held column to the new window of R rows, where S and A count rows at its front and
// back. Kind 0 keeps it, 7 cuts the tail, 6 and 8 drop S rows in front, 2 puts S new rows in
// front, 3 adds A behind, 4 does both. On false the column still owns its old arrays and rows.
bool CSqlEngineClientImp::TakeOverColumn(ColTableFieldInfo* c, uint8_t u, uint32_t S, uint32_t A, uint32_t R,
                                         const uint8_t** p, const uint8_t* end) {
    const int64_t H = c->values ? c->row_count : 0;
    const size_t w = static_cast<size_t>(c->width);
    if (u == 0) return true;
    if (u == 7) {
        // Only the row count changes: the arrays must already hold that many rows.
        if (H < R) return false;
        ReleaseVarRows(c, R, H - R);
        c->row_count = R;
        return true;
    }
    if (u == 6 || u == 8) {
        // The window slides within the held rows: with 10 rows held, S = 3 and R = 5, rows 3 to 7
        // move to 0 to 4, and rows 0 to 2 and 8 to 9 are released first, before the move
        // overwrites their descriptors.
        if (H < int64_t{S} + R) return false;
        ReleaseVarRows(c, 0, S);
        ReleaseVarRows(c, int64_t{S} + R, H - S - R);
        if (R) {
            memmove(c->values, c->values + S * w, R * w);
            if (c->flags) memmove(c->flags, c->flags + S, R);
        }
        c->row_count = R;
        return true;
    }
    // 2, 3 and 4: new arrays of R rows.
    const uint64_t bytes = uint64_t{R} * w;
    if (bytes + R > column_budget_) return false;
    switch (u) {
        case 2:
            // The rows that are not new must all be held: R = 5 with S = 2 needs at least 3 of
            // them.
            if (S > R || H < int64_t{R} - S) return false;
            break;
        case 3:
            if (A > R || H < int64_t{R} - A) return false;
            break;
        case 4:
            // Rows between the held ones and those added behind them would come from nowhere.
            if (int64_t{S} + H + A != R) return false;
            break;
        default:
            return false;
    }
    column_budget_ -= static_cast<size_t>(bytes + R);
    // A shallow copy: `text` and the rest are still owned by `c`, so the failure paths free only
    // the two new arrays and never call ReleaseColFieldInfo on it.
    ColTableFieldInfo fresh = *c;
    fresh.values = static_cast<uint8_t*>(calloc(bytes ? static_cast<size_t>(bytes) : 1, 1));
    fresh.flags = c->has_flags ? static_cast<uint8_t*>(calloc(R ? R : 1, 1)) : nullptr;
    if (!fresh.values || (c->has_flags && !fresh.flags)) {
        free(fresh.values);
        free(fresh.flags);
        return false;
    }
    fresh.row_count = R;
    // Copies cells as raw bytes, so for a variable-length column both arrays name the same data
    // until one is discarded. Exactly one of them may release those rows.
    auto copy_held = [&](int64_t from, uint32_t to, int64_t count) {
        if (count <= 0) return;
        memcpy(fresh.values + to * w, c->values + static_cast<size_t>(from) * w,
               static_cast<size_t>(count) * w);
        if (fresh.flags && c->flags) memcpy(fresh.flags + to, c->flags + from, static_cast<size_t>(count));
    };
    bool ok = true;
    int64_t dropped_first = 0, dropped_count = 0;
    if (u == 2) {
        // With 5 rows held, R = 5 and S = 2, the new rows fill 0 and 1, held rows 0 to 2 move to 2
        // to 4, and held rows 3 and 4 are dropped.
        ok = DecodeColumnRows(&fresh, 0, S, p, end);
        if (ok)
            copy_held(0, S, int64_t{R} - S), dropped_first = int64_t{R} - S,
                                             dropped_count = H - dropped_first;
    } else if (u == 3) {
        // E is the number of held rows that stay, taken from the end: with 5 held, R = 5 and A =
        // 2, rows 2 to 4 become 0 to 2, rows 0 and 1 are dropped, and the new rows land at 3 and
        // 4.
        const int64_t E = int64_t{R} - A;
        copy_held(H - E, 0, E);
        dropped_count = H - E;
        ok = DecodeColumnRows(&fresh, static_cast<uint32_t>(E), A, p, end);
    } else {
        // Front and back rows arrive as one run whose differences continue across the gap, so they
        // are decoded side by side and split afterwards. With S = 1, 3 rows held and A = 2, rows 1
        // and 2 of the run move to 4 and 5, then the held rows fill 1 to 3. Copying the held rows
        // earlier would destroy the run's tail.
        ok = DecodeColumnRows(&fresh, 0, S + A, p, end);
        if (ok && A) {
            memmove(fresh.values + (S + H) * w, fresh.values + S * w, A * w);
            if (fresh.flags) memmove(fresh.flags + S + H, fresh.flags + S, A);
        }
        if (ok) copy_held(0, S, H);
    }
    if (!ok) {
        // Only the rows this call decoded are owned by the fresh arrays.
        if (u == 3) memset(fresh.values, 0, static_cast<size_t>(int64_t{R} - A) * w);
        ReleaseVarRows(&fresh, 0, R);
        free(fresh.values);
        free(fresh.flags);
        return false;
    }
    // Only the dropped rows are released; the others now belong to the new arrays, so the old ones
    // are freed without visiting them.
    ReleaseVarRows(c, dropped_first, dropped_count);
    free(c->values);
    free(c->flags);
    c->values = fresh.values;
    c->flags = fresh.flags;
    c->row_count = R;
    return true;
}

// Decodes one body in fixed order: kind byte, S and A where the kind has them, column count and
// style count, a bitmap of reused columns, the columns, then the optional style and descriptor
// sections. Returns the bytes used or -1.
int CSqlEngineClientImp::DecompressColTableAnswer(const uint8_t* bytes, size_t length, uint32_t rows) {
    // Each row of the window comes from the body, a bit of it at least, or from the rows a column
    // holds: a window larger than that is a count no byte carries.
    uint64_t held = 0;
    for (const ColTableFieldInfo& c : col_fields_)
        if (c.values && c.row_count > 0) held = std::max<uint64_t>(held, static_cast<uint64_t>(c.row_count));
    // For example, 10 bytes with 100 rows held allow a window of at most 180 rows.
    if (uint64_t{rows} > 8 * uint64_t{length} + held) {
        ReleaseColTables();
        window_records_ = 0;
        return -1;
    }
    // A body shorter than 2 bytes leaves the columns as they are.
    if (length < 2) return static_cast<int>(length);
    column_budget_ = kColumnBudget;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    const uint8_t u = *p++;
    // Taken before the columns are replaced, because descriptor indexes further down are numbered
    // behind the columns held at this point.
    const size_t held_before = col_fields_.size();
    uint32_t S = 0, A = 0, N = 0, styles = 0;
    int k;
    auto uvar = [&](uint32_t* v) {
        if (!(k = zsql::DecodeUIntVar(p, end, v))) return false;
        p += k;
        return true;
    };
    if ((u == 2 || u == 4 || u == 6 || u == 8) && !uvar(&S)) return -1;
    if ((u == 3 || u == 4 || u == 7 || u == 8) && !uvar(&A)) return -1;
    std::vector<ColTableFieldInfo> columns;
    auto fail = [&]() {
        // A broken answer leaves no half-built columns behind.
        ReleaseColumns(&columns);
        ReleaseColTables();
        return -1;
    };
    // Kind 1 has no bitmap, as all its columns are new. Kind 5 and those above 8 bring no columns,
    // so the table is left with none.
    if (u <= 8 && u != 5) {
        if (!uvar(&N) || !uvar(&styles)) return fail();
        if (N > static_cast<uint64_t>(end - p)) return fail();
        style_count_ = styles;
        const uint8_t* bitmap = p;
        if (u != 1) {
            const size_t bm = (size_t{N} + 7) / 8;
            if (bm > static_cast<size_t>(end - p)) return fail();
            p += bm;
        }
        // A held column may be claimed once only; a second claim would give two entries the same
        // arrays.
        std::vector<bool> taken(col_fields_.size(), false);
        for (uint32_t c = 0; c < N; ++c) {
            if (u != 1 && BitmapGet(bitmap, static_cast<int>(c))) {
                uint32_t index = 0;
                if (!uvar(&index) || index >= col_fields_.size() || taken[index]) return fail();
                taken[index] = true;
                ColTableFieldInfo& held = col_fields_[index];
                if (!TakeOverColumn(&held, u, S, A, rows, &p, end)) return fail();
                columns.push_back(held);
                // The copy in `columns` owns these now. Without clearing them, ReleaseColTables
                // would free arrays that are still in use.
                held.text = nullptr;
                held.values = nullptr;
                held.flags = nullptr;
                held.row_count = 0;
            } else {
                int n = HandleNewCols(p, static_cast<size_t>(end - p), rows, &columns);
                if (n < 0) return fail();
                p += n;
            }
        }
    }
    // Whatever was not taken over is released before the new list moves in.
    ReleaseColTables();
    col_fields_.swap(columns);

    if (end - p >= 2 && *p == ID_SDBTB_STYLE_INDEX) {
        ++p;
        int n = DecompressSytelIndex(p, static_cast<size_t>(end - p));
        if (n < 0) return -1;
        p += n;
    }
    if (end - p >= 2 && *p == ID_SDBTB_COL_DSC_FIELDS) {
        ++p;
        const uint8_t count = *p++;
        if (count > 127) return -1;
        const size_t bm = (size_t{count} + 7) / 8;
        if (bm > static_cast<size_t>(end - p)) return -1;
        const uint8_t* bitmap = p;
        p += bm;
        std::vector<TableFieldBaseInfo> fields(count);
        auto* data = static_cast<DscData*>(calloc(count ? count : 1, sizeof(DscData)));
        if (!data) return -1;
        const size_t held_fields = col_dsc_fields_.size();
        std::vector<bool> taken(held_fields, false);
        // `upto` counts the entries that may own something: i while entry i is still empty, i + 1
        // once its items are allocated.
        auto drop_new = [&](uint32_t upto) {
            for (uint32_t i = 0; i < upto; ++i) ReleaseDscData(&data[i]);
            free(data);
            return -1;
        };
        for (uint32_t i = 0; i < count; ++i) {
            fields[i] = TableFieldBaseInfo{};
            if (BitmapGet(bitmap, static_cast<int>(i))) {
                uint32_t v = 0;
                if (!uvar(&v)) return drop_new(i);
                // With 12 columns held before, a value of 14 means held descriptor 2; anything
                // below 12 is refused.
                const int64_t index = int64_t{v} - static_cast<int64_t>(held_before);
                if (index < 0 || index >= static_cast<int64_t>(held_fields) ||
                    taken[static_cast<size_t>(index)] || !dsc_data_ || index >= dsc_fields_num_)
                    return drop_new(i);
                taken[static_cast<size_t>(index)] = true;
                fields[i] = col_dsc_fields_[static_cast<size_t>(index)];
                data[i] = dsc_data_[index];
                // Moved, not shared: the cleared source leaves nothing for the release loop at the
                // end to free twice.
                dsc_data_[index] = DscData{};
                continue;
            }
            uint32_t name_length = 0, size = 0;
            if (!uvar(&name_length) || name_length > static_cast<uint64_t>(end - p)) return drop_new(i);
            // A longer name is cut to the field, but `p` still moves by its full length.
            memcpy(fields[i].name, p,
                   name_length < sizeof fields[i].name ? name_length : sizeof fields[i].name);
            p += name_length;
            if (!uvar(&size) || size > static_cast<uint64_t>(end - p)) return drop_new(i);
            data[i].items = static_cast<DscDataItem*>(calloc(1, sizeof(DscDataItem)));
            if (!data[i].items) return drop_new(i);
            data[i].count = 1;
            if (size) {
                ValueSeries s;
                if (DeCompressValueSeries(p, p + size, -1, &s) <= 0) return drop_new(i + 1);
                data[i].items[0] = DscDataItem{s.count, s.values, static_cast<int32_t>(s.extra1),
                                               s.type,  s.width,  static_cast<int32_t>(s.extra2)};
                // Moves by the announced size, whatever number of bytes the series decoder
                // reported.
                p += size;
            }
        }
        // Frees the old descriptors that no new entry claimed; until here a failure keeps the
        // previous arrays in place.
        for (int32_t i = 0; dsc_data_ && i < dsc_fields_num_; ++i) ReleaseDscData(&dsc_data_[i]);
        free(dsc_data_);
        dsc_data_ = data;
        dsc_fields_num_ = count;
        col_dsc_fields_ = std::move(fields);
    }
    return static_cast<int>(p - bytes);
}

}  // namespace tables
