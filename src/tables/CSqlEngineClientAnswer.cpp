// Answer records of one query: envelope, answer head, message, date table, metadata changes and the
// dispatch by kind. Table bodies are decoded in CSqlEngineClientRows.cpp and CSqlEngineClientColumns.cpp.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tables/AnswerFormat.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/MetaBlock.h"
#include "tables/RowBuffer.h"
#include "tables/TableCodec.h"
#include "zsql/codec.h"

namespace tables {

namespace {

// The text tells how far an answer got: kBadData for an envelope or message that cannot be read,
// kBadPacket for a kind that needs a table before there is one, kBadKind for an unknown kind,
// kCorrupt for contents that fail to decode.
constexpr const char* kBadData = "传入错误数据！";
constexpr const char* kBadPacket = "收到错误数据包！";
constexpr const char* kBadKind = "收到错误数据包类型！";
constexpr const char* kNoMeta = "初始化必须有元数据";
constexpr const char* kInitDataNoMeta = "ID_TB_MSG_INIT_DATA无元数据";
constexpr const char* kCorrupt = "应答数据已损坏！";

// Longer key texts in an answer head are cut to this many bytes when stored, but still consumed in
// full.
constexpr size_t kMaxHeadText = 2048;
// Records larger than this are not a table layout this client takes.
constexpr int32_t kMaxRecordSize = 1 << 20;

// An unsigned varint length and that many bytes; at most `keep` stored. 0 when it runs past the end.
int DecodeText(const uint8_t* p, const uint8_t* end, std::string* text, size_t keep) {
    uint32_t n = 0;
    int k = zsql::DecodeUIntVar(p, end, &n);
    if (!k || static_cast<uint64_t>(end - p - k) < n) return 0;
    // The return value counts the whole text even when less is stored, so the caller's position
    // stays right. With keep 2048, a text of 3000 bytes stores 2048 and advances by 3000 plus the
    // length prefix.
    text->assign(reinterpret_cast<const char*>(p + k), n < keep ? n : keep);
    return k + static_cast<int>(n);
}

// Checked before a decoded layout is installed, because row sizes and cell offsets are taken from
// it from then on.
bool DescriptionIsUsable(const RecordDesInfo& des) {
    return RecordDesIsValid(&des) && des.record_size <= kMaxRecordSize;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

void CSqlEngineClientImp::ClearTableData() {
    // Both buffers are released before the rebuilt marks are set: the marks decide which layout,
    // old or new, is used to find the cells that own memory.
    DropDataRows();
    ReleaseRecords(fixed_buffer_, fixed_buffer_records_, FixedRowsDescription());
    fixed_buffer_ = nullptr;
    fixed_buffer_records_ = 0;
    fixed_buffer_capacity_ = 0;
    fixed_rebuilt_ = data_rebuilt_ = true;
    inthash_free(pictures_, FreeBinaryEntry, nullptr);
    pictures_ = nullptr;
    // The descriptor entries are emptied but the array and its count stay, as the metadata they
    // belong to is kept.
    for (int32_t i = 0; dsc_data_ && i < dsc_fields_num_; ++i) {
        ReleaseDscData(&dsc_data_[i]);
        dsc_data_[i] = DscData{};
    }
    ReleaseColTables();
    col_dsc_fields_.clear();
}

// Between a metadata change and RebuildHeldRows, the held rows still have the old layout. Whoever
// walks or frees them must take the description from here, not from des_info_.
const RecordDesInfo* CSqlEngineClientImp::DataRowsDescription() const {
    return meta_changed_ && !data_rebuilt_ ? &old_des_info_ : &des_info_;
}

const RecordDesInfo* CSqlEngineClientImp::FixedRowsDescription() const {
    return meta_changed_ && !fixed_rebuilt_ ? &old_des_info_ : &des_info_;
}

void CSqlEngineClientImp::DropDataRows() {
    ReleaseRecords(last_buffer_, last_buffer_records_, DataRowsDescription());
    last_buffer_ = nullptr;
    last_buffer_records_ = 0;
}

void CSqlEngineClientImp::InstallDataRows(RowBuffer* rows) {
    // Dropping comes first because it needs data_rebuilt_ as it stood for the old rows; the new
    // rows are already in the current layout, so the mark is set afterwards.
    DropDataRows();
    last_buffer_records_ = rows->count();
    last_buffer_ = rows->Take();
    data_rebuilt_ = true;
}

// Moves the rows that are still in the old layout to the current one, cell by cell through
// field_map_. Rows installed by the body decoder are already marked as rebuilt and left alone.
// Without a metadata change it does nothing, so error paths may call it at any time.
void CSqlEngineClientImp::RebuildHeldRows() {
    if (!meta_changed_) return;
    const size_t size = static_cast<size_t>(des_info_.record_size);
    const bool deep = des_info_.has_vfields != 0;
    auto rebuild = [&](uint8_t** buffer, uint32_t count, uint32_t capacity) {
        if (!*buffer || !count) return;
        const size_t old_size = static_cast<size_t>(old_des_info_.record_size);
        // Spare capacity is carried over, so the fixed buffer's recorded capacity stays true in
        // the new layout; the data rows pass 0 and get exactly their count.
        uint32_t rows = capacity > count ? capacity : count;
        auto* fresh = static_cast<uint8_t*>(calloc(rows, size ? size : 1));
        if (!fresh) {
            // Nothing can hold the rows in the new layout: they are dropped rather than misread.
            ReleaseRecords(*buffer, count, &old_des_info_);
            *buffer = nullptr;
            return;
        }
        for (uint32_t i = 0; i < count; ++i)
            CopyFromOldRecord(fresh + i * size, *buffer + i * old_size, des_info_.fields, des_info_.field_num,
                              des_info_.record_size, true, deep, old_des_info_.fields, field_map_);
        // The new rows were copied with the deep setting when the layout has variable-length
        // fields, so the old records and the values they own can go.
        ReleaseRecords(*buffer, count, &old_des_info_);
        *buffer = fresh;
    };
    if (!data_rebuilt_) {
        rebuild(&last_buffer_, last_buffer_records_, 0);
        // A failed allocation left the buffer null; the count must follow, or later code would
        // read rows that are gone.
        if (!last_buffer_) last_buffer_records_ = 0;
        data_rebuilt_ = true;
    }
    if (!fixed_rebuilt_) {
        rebuild(&fixed_buffer_, fixed_buffer_records_, fixed_buffer_capacity_);
        if (!fixed_buffer_) fixed_buffer_records_ = fixed_buffer_capacity_ = 0;
        fixed_rebuilt_ = true;
    }
}

// Swaps in the new layout but leaves the held rows in the old one, to be moved later by
// RebuildHeldRows or replaced by the table body. Members are changed only after the block has
// decoded and its description is accepted, so a refused block leaves the current layout in place.
bool CSqlEngineClientImp::ApplyMetaChange(const uint8_t* block, size_t length) {
    RecordDesInfo des{};
    int32_t dsc_count = 0;
    int16_t* map = nullptr;
    // Descriptor fields follow the record fields in the same array, so the decoder is given both
    // as the previous fields.
    const int32_t previous_count = des_info_.fields ? des_info_.field_num + dsc_fields_num_ : 0;
    if (DecodeMetaChangeBlock(block, length, &des, &dsc_count, &map, des_info_.fields, previous_count) != 0)
        return false;
    if (!DescriptionIsUsable(des)) {
        free(des.fields);
        free(map);
        return false;
    }
    // Record fields may only stand for record fields of the previous layout.
    for (int32_t i = 0; i < des.field_num; ++i)
        if (map[i] >= des_info_.field_num) map[i] = -1;
    // The old field array moves to old_des_info_ and is still needed for reading and freeing old
    // rows; it and field_map_ are freed when the next answer for this statement arrives.
    old_des_info_ = des_info_;
    des_info_ = des;
    field_map_ = map;
    meta_changed_ = true;
    // Without a buffer there is nothing to convert, so that side counts as rebuilt at once.
    data_rebuilt_ = last_buffer_ == nullptr;
    fixed_rebuilt_ = fixed_buffer_ == nullptr;
    // Descriptor values are not carried across a layout change: the old ones are released and the
    // new array starts zeroed.
    if (dsc_count > 0 || dsc_fields_num_ > 0) {
        for (int32_t i = 0; dsc_data_ && i < dsc_fields_num_; ++i) ReleaseDscData(&dsc_data_[i]);
        free(dsc_data_);
        dsc_data_ = dsc_count > 0
                        ? static_cast<DscData*>(calloc(static_cast<size_t>(dsc_count), sizeof(DscData)))
                        : nullptr;
        dsc_fields_num_ = dsc_data_ ? dsc_count : 0;
    }
    update_status_ = kUpdateMetaChanged;
    return true;
}

// ---------------------------------------------------------------------------------------------------

int CSqlEngineClientImp::DecodeDateEntries(const uint8_t* bytes, const uint8_t* end, uint32_t count,
                                           std::vector<DateInfo>* target) {
    if (count == 0) return 0;
    // Entry i uses bits 3i + 1 to 3i + 3 for date, version and row, counted from the top bit of
    // the first byte; bit 0 is not read here. Three entries use bits 1 to 9, hence (9 - 1) / 8 + 1
    // = 2 bytes.
    const uint64_t bitmap_bytes = ((uint64_t{count} * 3 - 1) >> 3) + 1;
    if (static_cast<uint64_t>(end - bytes) < bitmap_bytes) return -1;
    const uint8_t* bitmap = bytes;
    const uint8_t* p = bytes + bitmap_bytes;
    // Bit 3 * count lies in the first byte after the bitmap when 3 * count is a multiple of 8.
    auto bit = [&](uint64_t b) -> bool {
        const uint8_t* at = bitmap + (b >> 3);
        return at < end && (*at & (0x80 >> (b & 7)));
    };
    // An entry whose bit is clear repeats the previous entry's value. Date and row arrive as
    // differences, the version as a plain byte: date differences 20240102 and 1 give 20240102 and
    // 20240103.
    int32_t date = 0, row = 0, version = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t b = uint64_t{i} * 3 + 1;
        int n;
        if (bit(b)) {
            int32_t d = 0;
            if (!(n = zsql::DecodeIntVar(p, end, &d))) return -1;
            p += n;
            // Added as unsigned so that an extreme difference wraps instead of overflowing a
            // signed integer.
            date = static_cast<int32_t>(static_cast<uint32_t>(date) + static_cast<uint32_t>(d));
        }
        if (bit(b + 1)) {
            if (p >= end) return -1;
            version = *p++;
        }
        if (bit(b + 2)) {
            int32_t d = 0;
            if (!(n = zsql::DecodeIntVar(p, end, &d))) return -1;
            p += n;
            row = static_cast<int32_t>(static_cast<uint32_t>(row) + static_cast<uint32_t>(d));
        }
        target->emplace_back(date, version, row);
    }
    return static_cast<int>(p - bytes);
}

// Reads a flag byte, a count and, for the two partial forms, a second count, then the entries. New
// entries are decoded into a separate list, so date_info_ is left as it was when the input turns
// out to be bad.
int CSqlEngineClientImp::DecompressDateTable(const uint8_t* bytes, const uint8_t* end) {
    const uint8_t* p = bytes;
    if (p >= end) return -1;
    const uint8_t flags = *p++;
    uint32_t count = 0, keep = 0;
    int n = zsql::DecodeUIntVar(p, end, &count);
    if (!n) return -1;
    p += n;
    // Each entry costs at least three bitmap bits: a count the input cannot hold is corrupt.
    if (flags & 0x18) {
        if (!(n = zsql::DecodeUIntVar(p, end, &keep))) return -1;
        p += n;
        // Both limits are needed below: count - keep must not wrap, and date_info_.begin() + keep
        // must stay inside the list.
        if (keep > date_info_.size() || keep > count) return -1;
    }
    const uint32_t fresh = (flags & 0x18) ? count - keep : count;
    if (fresh && static_cast<uint64_t>(end - p) * 8 < uint64_t{fresh} * 3 - 1) return -1;
    std::vector<DateInfo> decoded;
    if (flags & 0x38) {
        if ((n = DecodeDateEntries(p, end, fresh, &decoded)) < 0) return -1;
        p += n;
    }
    // Both partial forms drop the first keep old entries. From A B C with keep 1 and the new entry
    // X, 0x08 gives X B C and 0x10 gives B C X. The tests run in this order, so 0x08 wins when
    // several bits are set.
    if (flags & 0x08) {
        decoded.insert(decoded.end(), date_info_.begin() + keep, date_info_.end());
        date_info_.swap(decoded);
    } else if (flags & 0x10) {
        date_info_.erase(date_info_.begin(), date_info_.begin() + keep);
        date_info_.insert(date_info_.end(), decoded.begin(), decoded.end());
    } else if (flags & 0x20) {
        date_info_.swap(decoded);
    }
    // Set after the merge, so the marks land on the first and last entry of the final list; an
    // empty list has neither.
    if (!date_info_.empty()) {
        if (flags & 0x02) date_info_.front().partial |= 1;
        if (flags & 0x04) date_info_.back().partial |= 1;
    }
    return static_cast<int>(p - bytes);
}

// A negative count becomes 0, so the result can be used as a size.
int64_t CSqlEngineClientImp::CappedTotal(int64_t claimed) {
    return std::clamp<int64_t>(claimed, 0, kMaxTotalRecords);
}

// Updates the answer's window, counts and keys from a bitmap of present items. Most numbers are
// differences from the values held since the previous answer, so answers must be applied in order
// and none twice. Returns the bytes to skip, or -1; items read before a failure stay applied.
int CSqlEngineClientImp::DecompressAnswerHead(const uint8_t* bytes, const uint8_t* end,
                                              uint32_t* meta_length) {
    *meta_length = 0;
    if (end - bytes < 4) return -1;
    // The bitmap has its high byte first, while the length after it has its low byte first: 80 00
    // 0A 00 means only item 0 and a head of 10 bytes.
    const uint16_t present = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    const uint32_t head_length = bytes[2] | bytes[3] << 8;
    if (head_length < 4 || head_length > static_cast<uint64_t>(end - bytes)) return -1;
    const uint8_t* p = bytes + 4;
    int n = 0;
    auto delta = [&](int64_t* target) {
        int32_t v = 0;
        if (!(n = zsql::DecodeIntVar(p, end, &v))) return false;
        p += n;
        *target += v;
        return true;
    };
    auto text = [&](std::string* target) {
        if (!(n = DecodeText(p, end, target, kMaxHeadText))) return false;
        p += n;
        return true;
    };
    int64_t v = 0;
    for (int item = 0; item < 16; ++item) {
        if (!(present & (0x8000 >> item))) continue;
        switch (item) {
            case kHeadWindowRecords:
                // The difference may be negative while the member is unsigned, so the sum is made
                // in a signed 64-bit value: 100 with a difference of -20 gives 80.
                v = window_records_;
                if (!delta(&v)) return -1;
                window_records_ = static_cast<uint32_t>(v);
                break;
            case kHeadTotalRecords:
                if (!delta(&claimed_total_records_)) return -1;
                break;
            case kHeadBeginRow:
                if (!delta(&begin_row_)) return -1;
                break;
            case kHeadEndRow:
                if (!delta(&end_row_)) return -1;
                break;
            case kHeadMetaLength:
                // A plain length, not a difference: it applies to this answer alone and is 0 when
                // the item is absent.
                if (!(n = zsql::DecodeUIntVar(p, end, meta_length))) return -1;
                p += n;
                break;
            case kHeadContentType:
                v = content_type_;
                if (!delta(&v)) return -1;
                content_type_ = static_cast<uint32_t>(v);
                break;
            case kHeadFixedKeyPath:
                if (!text(&fixed_key_path_)) return -1;
                break;
            case kHeadFixedRows:
                v = fixed_rows_;
                if (!delta(&v)) return -1;
                fixed_rows_ = static_cast<uint32_t>(v);
                break;
            case kHeadRoundIntegers:
                // The flag is only added here; a head without this item leaves it as it stands.
                decode_flags_ |= kCodecRoundIntegers;
                break;
            case kHeadFixedKey:
                if (!text(&fixed_key_)) return -1;
                // A new key text clears the mark, which would otherwise carry over from the
                // earlier key.
                key_fixed_ = false;
                break;
            case kHeadPreviousKey:
                if (!text(&previous_key_)) return -1;
                break;
            case kHeadNextKey:
                if (!text(&next_key_)) return -1;
                break;
            case kHeadKeyFixed:
                key_fixed_ = true;
                break;
            case kHeadExactPrices:
                decode_flags_ |= kCodecExactPrices;
                break;
            case kHeadColumns:
                if (!delta(&total_cols_) || !delta(&begin_col_) || !delta(&end_col_)) return -1;
                break;
            case kHeadVersion: {
                if (p >= end) return -1;
                const uint8_t sub_kind = *p++;
                if (sub_kind == 0) {
                    v = data_ver_;
                    if (!delta(&v)) return -1;
                    data_ver_ = static_cast<int32_t>(v);
                    // The head ends here, whatever its length field says.
                    total_records_ = CappedTotal(claimed_total_records_);
                    return static_cast<int>(p - bytes);
                }
                if (sub_kind == 1) {
                    if ((n = DecompressDateTable(p, end)) < 0) return -1;
                    p += n;
                }
                break;
            }
        }
    }
    // The window must agree with its row range: rows 101 to 150 need 150 - 101 + 1 = 50 records.
    // An all-zero window is exempt, as the formula would ask for one row.
    if ((window_records_ || end_row_ || begin_row_) && end_row_ - begin_row_ + 1 != int64_t{window_records_})
        return -1;
    // Deltas apply to the server's own count; the table takes it capped.
    total_records_ = CappedTotal(claimed_total_records_);
    // The stated length is returned, not the position reached, so head bytes after the last known
    // item are skipped.
    return static_cast<int>(head_length);
}

// Only the text is required. The parts after it are optional, and reading stops quietly at the
// first one that cannot be decoded, keeping what was read before it.
void CSqlEngineClientImp::DecodeMessageAnswer(const uint8_t* bytes, const uint8_t* end) {
    const uint8_t* p = bytes;
    std::string text;
    int n = DecodeText(p, end, &text, SIZE_MAX);
    if (!n) {
        SetError(kBadData, 64);
        return;
    }
    p += n;
    error_info_ = text;
    error_code_ = 0;
    update_status_ = kUpdateError;
    key_fixed_ = false;
    if (p >= end) return;
    const uint8_t flags = *p++;
    // Bits 0 to 2 announce the keys in this order: flags 0x05 bring the fixed key and then the
    // next key. Keys that are not sent keep their values.
    std::string* keys[] = {&fixed_key_, &previous_key_, &next_key_};
    for (int i = 0; i < 3; ++i) {
        if (!(flags & (1 << i))) continue;
        if (!(n = DecodeText(p, end, keys[i], SIZE_MAX))) return;
        p += n;
    }
    if (flags & 0x08) key_fixed_ = true;
    if (flags & 0x10) {
        uint32_t v = 0;
        if (!(n = zsql::DecodeUIntVar(p, end, &v))) return;
        content_type_ = v;
        p += n;
    }
    if (flags & 0x20) {
        uint32_t v = 0;
        // A code beyond INT32_MAX is ignored and error_code_ stays 0, which stands for no code
        // given.
        if (zsql::DecodeUIntVar(p, end, &v) && v <= INT32_MAX) error_code_ = static_cast<int32_t>(v);
    }
}

// Returns the bytes taken, 2 or more, or -1. The version follows only when the top flag bit is
// set; otherwise the held version stays. Type 0 ends the binding to the cache.
int CSqlEngineClientImp::DecodeCacheHead(const uint8_t* bytes, const uint8_t* end) {
    if (end - bytes < 2) return -1;
    const int8_t type = static_cast<int8_t>(bytes[0]);
    const uint8_t flags = bytes[1];
    int taken = 2;
    if (flags & 0x80) {
        int64_t version = 0;
        int n = zsql::DecodeInt64Var(bytes + 2, end, &version);
        if (!n) return -1;
        cache_version_ = version;
        taken += n;
    }
    cache_type_ = type;
    if (type == 0) DropCacheBinding();
    return taken;
}

// ---------------------------------------------------------------------------------------------------

bool CSqlEngineClientImp::HandleAnswerPacket(const uint8_t* bytes, int length) {
    last_answer_len_ = length;
    if (!bytes || length < 3) {
        SetError(kBadData, 64);
        return false;
    }
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    uint16_t req_id = 0;
    int n = zsql::DecodeUInt16Var(p, end, &req_id);
    if (!n) {
        SetError(kBadData, 64);
        return false;
    }
    p += n;
    // An answer to an earlier statement of this query must not touch the current one.
    if (req_id != req_id_) return false;
    ++answer_count_;

    // What described the previous answer's changes is dropped here, including the old layout and
    // field map. This happens only after the request id matched, so a late answer leaves it
    // untouched.
    error_info_.clear();
    changed_rows_known_ = false;
    changed_rows_.clear();
    meta_changed_ = false;
    free(field_map_);
    field_map_ = nullptr;
    free(old_des_info_.fields);
    old_des_info_ = RecordDesInfo{};
    data_rebuilt_ = fixed_rebuilt_ = true;

    if (p >= end) {
        SetError(kBadData, 64);
        return false;
    }
    int kind = *p++;
    if (kind == ID_TB_MSG_CACHE_HEAD) {
        // A cache head only precedes another answer, so at least the byte with the real kind must
        // follow it.
        if ((n = DecodeCacheHead(p, end)) < 0 || p + n >= end) {
            SetError(kBadData, 64);
            return false;
        }
        p += n;
        kind = *p++;
        // The answer to the last pack has come: the cache may change its content again.
        GiveBackContent();
    }
    // Before the first table only kinds that bring one, or a message, are accepted. Since this
    // runs before the range check, an unknown kind on a fresh query reports kBadPacket rather than
    // kBadKind.
    if (!initialized_ && kind != ID_TB_MSG_INIT_META && kind != ID_TB_MSG_MESSAGE &&
        kind != ID_TB_MSG_INIT_COLTABLE && kind != ID_TB_MSG_CACHE_DATA) {
        SetError(kBadPacket, 64);
        return false;
    }
    if (kind < 1 || kind > 9 || kind == 7) {
        SetError(kBadKind, 64);
        return false;
    }

    // A failure can come after the new layout is in place. Moving the held rows first keeps
    // des_info_ and the buffers in agreement even though the answer is refused.
    auto corrupt = [this]() {
        RebuildHeldRows();
        SetError(kCorrupt, 64);
        return false;
    };
    uint32_t meta_length = 0;
    switch (kind) {
        case ID_TB_MSG_INIT_META: {
            // A full table replaces everything, so the old answer goes before the head is read and
            // the head's differences are not added to the old table's numbers.
            ReleaseAnswer();
            initialized_ = true;
            if ((n = DecompressAnswerHead(p, end, &meta_length)) < 0) return corrupt();
            p += n;
            if (meta_length == 0) {
                SetError(kNoMeta, 64);
                return false;
            }
            if (meta_length > static_cast<uint64_t>(end - p)) return corrupt();
            char name[128];
            RecordDesInfo des{};
            int32_t kind_of_table = 0, dsc_count = 0;
            if (DecodeMetaBlock(p, meta_length, &kind_of_table, name, &des, &dsc_count) != 0)
                return corrupt();
            if (!DescriptionIsUsable(des)) {
                free(des.fields);
                return corrupt();
            }
            p += meta_length;
            des_info_ = des;
            table_kind_ = kind_of_table;
            model_type_ = kind_of_table == kTableRowMap   ? kModelRowMap
                          : kind_of_table == kTableSeries ? kModelSeries
                          : kind_of_table == kTableFull   ? kModelFull
                                                          : kModelNone;
            dsc_fields_num_ = dsc_count;
            if (dsc_count) {
                dsc_data_ = static_cast<DscData*>(calloc(static_cast<size_t>(dsc_count), sizeof(DscData)));
                // The count follows the array, so no loop over descriptor fields runs on a null
                // pointer.
                if (!dsc_data_) dsc_fields_num_ = 0;
            }
            // An answer may end after the metadata. If a body follows, it must use exactly the
            // remaining bytes; anything left over counts as corrupt.
            if (p < end && DecompressTableBody(p, static_cast<size_t>(end - p), window_records_) != end - p)
                return corrupt();
            update_status_ = kUpdateFullTable;
            break;
        }
        case ID_TB_MSG_UPDATE_DATA:
        case ID_TB_MSG_INIT_DATA: {
            // INIT_DATA drops the rows but keeps the metadata, whereas UPDATE_DATA changes the
            // rows already held.
            if (kind == ID_TB_MSG_INIT_DATA) ClearTableData();
            if ((n = DecompressAnswerHead(p, end, &meta_length)) < 0) return corrupt();
            p += n;
            update_status_ = kUpdateChanged;
            // The layout change has to come before the body, which is decoded against the new
            // fields.
            if (meta_length) {
                if (meta_length > static_cast<uint64_t>(end - p) || !ApplyMetaChange(p, meta_length))
                    return corrupt();
                p += meta_length;
            }
            if (kind == ID_TB_MSG_INIT_DATA && (!des_info_.fields || des_info_.field_num == 0)) {
                RebuildHeldRows();
                SetError(kInitDataNoMeta, 64);
                return false;
            }
            if (p < end) {
                if (DecompressTableBody(p, static_cast<size_t>(end - p), window_records_) != end - p)
                    return corrupt();
            } else if (kind == ID_TB_MSG_UPDATE_DATA) {
                // The window shrank: rows beyond it go from the end. A window larger than the rows held
                // claims nothing the buffer does not have.
                int64_t expected = end_row_ - begin_row_ - int64_t{fixed_buffer_records_} + 1;
                if (expected < 0) expected = 0;
                if (expected < last_buffer_records_) {
                    // These rows may still be in the old layout, which sets both their size and
                    // where their owned values lie. Only those values are freed; the buffer itself
                    // stays in use.
                    const RecordDesInfo* des = DataRowsDescription();
                    ReleaseOnlyVFieldsRecords(last_buffer_ + static_cast<size_t>(expected) * des->record_size,
                                              last_buffer_records_ - static_cast<uint32_t>(expected), des);
                    last_buffer_records_ = static_cast<uint32_t>(expected);
                }
            }
            // Converts the rows the body did not replace, so that after this both buffers match
            // des_info_.
            RebuildHeldRows();
            if (meta_changed_) update_status_ = kUpdateMetaChanged;
            break;
        }
        case ID_TB_MSG_MESSAGE:
            DecodeMessageAnswer(p, end);
            // A message returns false even when it was read well: it brings no table, and the rows
            // held so far stay as they are.
            return false;
        case ID_TB_MSG_INIT_COLTABLE:
        case ID_TB_MSG_UPDATE_COLTABLE: {
            if (kind == ID_TB_MSG_INIT_COLTABLE) {
                // A column table starts from an empty state; an update instead keeps the columns
                // held and applies its head and body to them.
                Clear();
                model_type_ = kModelColumn;
                initialized_ = true;
            }
            if ((n = DecompressAnswerHead(p, end, &meta_length)) < 0) return corrupt();
            p += n;
            if (DecompressColTableAnswer(p, static_cast<size_t>(end - p), window_records_) != end - p)
                return corrupt();
            update_status_ = kind == ID_TB_MSG_INIT_COLTABLE ? kUpdateFullTable : kUpdateChanged;
            break;
        }
        case ID_TB_MSG_CACHE_DATA:
            // Without a bound cache there is nothing the answer could refer to: it is dropped.
            if (!cache_proxy_) return false;
            if (!HandleCacheAnswer(p, end)) {
                // What was read cannot stand: the query holds no table until the next full answer.
                ReleaseAnswer();
                SetError(kCorrupt, 64);
                return false;
            }
            update_status_ = kUpdateFullTable;
            // Returns directly, so UpdateLocalCache does not run for an answer that was itself
            // built from the cache.
            return true;
        case ID_TB_MSG_NO_CHANGE:
            // The held table stays as it is, but the answer has been counted and still goes on to
            // UpdateLocalCache.
            break;
    }
    UpdateLocalCache();
    return true;
}

}  // namespace tables
