// The encoding side of query answers, for the data servers and the tests: plain functions that append
// each piece of an answer record to a byte buffer, and AnswerBuilder, which keeps what one query's
// client holds and builds each answer as the difference from it.
//
// An answer record is what one query's client decodes: request id, kind, payload. Group answers frame
// the records of several queries for one channel (AppendGroupAnswerHead, AppendGroupRecord); the
// platform may wrap a whole payload with CompressAnswerLz4.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tables/AnswerFormat.h"
#include "tables/AnswerTable.h"
#include "tables/CacheRecords.h"
#include "tables/TableRecords.h"

namespace tables {

class RecordEncoder;

using AnswerBytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------------
// Pieces

// Request id and kind.
void AppendRecordHead(AnswerBytes* out, uint16_t req_id, uint8_t kind);
// Request id, ID_TB_MSG_CACHE_HEAD, the cache head (type, flags, version when given), then the kind.
void AppendCachedRecordHead(AnswerBytes* out, uint16_t req_id, int8_t cache_type,
                            std::optional<int64_t> cache_version, uint8_t kind);

// A date table carried by head item 15 (sub-kind 1). Entries hold absolute dates and first rows; they
// travel as running sums from 0 within the table.
struct AnswerDateTable {
    uint8_t flags = 0x20;  // 0x08 keep the held entries from `keep` on behind the new ones, 0x10 drop the
                           // first `keep` held entries, 0x20 replace all; 0x02 / 0x04 partial first / last
    uint32_t keep = 0;
    std::vector<DateInfo> entries;  // N - K entries (N for 0x20)
    bool send_versions = true;      // false: no data-version bits (every version repeats 0)
};

// The answer head. Numbers are deltas to what the client holds (absolute after a reset).
struct AnswerHeadItems {
    std::optional<int32_t> window_records;
    std::optional<int32_t> total_records;
    std::optional<int32_t> begin_row;
    std::optional<int32_t> end_row;
    std::optional<uint32_t> meta_length;  // length of the metadata block that follows the head
    std::optional<int32_t> content_type;
    std::optional<std::string> fixed_key_path;
    std::optional<int32_t> fixed_rows;
    bool round_integers = false;  // item 8: decode option 4
    std::optional<std::string> fixed_key;
    std::optional<std::string> previous_key;
    std::optional<std::string> next_key;
    bool key_fixed = false;                         // item 12
    bool exact_prices = false;                      // item 13: decode option 2
    std::optional<std::array<int32_t, 3>> columns;  // total, begin, end column deltas
    std::optional<int32_t> data_ver;                // item 15 sub-kind 0 (ends the head)
    std::optional<AnswerDateTable> date_table;      // item 15 sub-kind 1 (data_ver wins when both)
};
void AppendAnswerHead(AnswerBytes* out, const AnswerHeadItems& head);
void AppendDateEntries(AnswerBytes* out, const std::vector<DateInfo>& entries, bool send_versions);

// Metadata blocks. `fields` holds `count` entries: record fields, then descriptor fields (type with
// kDescriptorFieldBit). In the change block, references[i] >= 0 sends field i as a reference to that
// field of the previous description (then only the index travels).
void AppendMetaBlock(AnswerBytes* out, const std::string& table_name, int32_t table_kind,
                     const TableFieldBaseInfo* fields, int count, uint32_t flag_offset, uint32_t flag_size,
                     bool has_vfields);
void AppendMetaChangeBlock(AnswerBytes* out, const TableFieldBaseInfo* fields, int count,
                           uint32_t flag_offset, uint32_t flag_size, bool has_vfields,
                           const int16_t* references);

// Framed blocks: BeginBlock writes the kind and room for its length field, EndBlock fills the length
// (false when it does not fit the kind's length field).
size_t BeginBlock(AnswerBytes* out, uint8_t kind);
bool EndBlock(AnswerBytes* out, size_t mark);

// Encoding switches of record bodies.
struct AnswerEncoding {
    uint32_t codec_options = 0;  // kCodecExactPrices / kCodecRoundIntegers (the head announces them)
    uint32_t lz4_min_bytes = 0;  // variable-length values of at least this many bytes travel as LZ4; 0 never
    bool operator==(const AnswerEncoding&) const = default;
};

// A record batch block (ID_SDBTB_NEW_MULTI, or ID_SDBTB_NEW_MULTI_BIG when it is large): each record
// against the one before, an unchanged record as a clear bit.
void AppendRecordBatch(AnswerBytes* out, const RecordDesInfo& des, const uint8_t* rows, uint32_t count,
                       const AnswerEncoding& encoding = {});
// The same block of `count` records each read through a planned encoder (which must be valid()) from
// where records[i] points.
void AppendRecordBatch(AnswerBytes* out, const RecordEncoder& encoder, const uint8_t* const* records,
                       uint32_t count);
// One record by increments (same layout against `old`, or mapped when `map` is given) without framing.
void AppendRecordByInc(AnswerBytes* out, const RecordDesInfo& des, const uint8_t* record, const uint8_t* old,
                       const RecordDesInfo* old_des, const int16_t* map, const AnswerEncoding& encoding = {});
void AppendBinaryValue(AnswerBytes* out, int64_t key, const void* bytes, size_t length);
void AppendClearBlock(AnswerBytes* out);
void AppendNoFixedRowsBlock(AnswerBytes* out);
void AppendKeepRowsBlock(AnswerBytes* out, uint32_t start, int32_t count);
void AppendCopyFixedBlock(AnswerBytes* out, uint32_t start, uint32_t count);  // inside a fixed-rows block
// A series table's column block: field index, the unused varint (0), the column of `row_count` rows.
void AppendSeriesColumnBlock(AnswerBytes* out, const RecordDesInfo& des, int field, const uint8_t* rows,
                             uint32_t row_count);
// A fixed-rows block's column sub-block (raw int16 field index and int32 row count).
void AppendFixedColumnBlock(AnswerBytes* out, const RecordDesInfo& des, int field, const uint8_t* rows,
                            uint32_t row_count);
// The row map's per-row codes.
enum RowMapCode : uint8_t { kRowKept = 0, kRowMoved = 1, kRowChanged = 2, kRowMovedChanged = 3 };
struct RowMapEntry {
    RowMapCode code = kRowKept;
    int32_t move = 0;        // codes 1 and 3: old index minus (position + running offset)
    AnswerBytes increments;  // codes 2 and 3: the record by increments against the held row
};
void AppendRowMapBlock(AnswerBytes* out, const std::vector<RowMapEntry>& rows);

// A value list as it travels in descriptor data: its size, then the value series.
void AppendValueSeries(AnswerBytes* out, const AnswerDscValues& values);
// One entry of a descriptor-data block.
struct AnswerDscEntry {
    uint32_t index = 0;        // descriptor field
    bool replace_list = true;  // flag 0x01: the list becomes `list`
    std::vector<AnswerDscValues> list;
    std::optional<AnswerDscValues> one_more;  // flag 0x02: appended, or replaces the last value
};
void AppendDscDataBlock(AnswerBytes* out, const std::vector<AnswerDscEntry>& entries);

// Column tables.
struct AnswerColumn {
    std::string name;
    int32_t type = kFieldInt32;  // 147: style indexes (int32); 113 to 143: variable-length (width 16)
    int32_t width = 4;
    bool has_flags = false;
    std::string text;
    std::vector<uint8_t> values;          // rows * width bytes, for every other type
    std::vector<std::string> var_values;  // one per row, variable-length types
    std::vector<uint8_t> flags;           // one per row, with has_flags
    // Multi-level headers (with has_levels): the column's level, its sub-columns, its parent column and
    // its expand state; `text` is then its path.
    bool has_levels = false;
    uint16_t level = 0;
    uint16_t sub_items = 0;
    uint16_t parent_col = 0;
    int16_t expand = 0;
};
struct AnswerColDscField {
    std::string name;
    std::optional<AnswerDscValues> values;
};
struct AnswerColTable {
    uint32_t rows = 0;
    std::vector<AnswerColumn> columns;
    uint32_t style_count = 0;
    std::map<uint64_t, std::string> styles;  // the style index (a column answer carries it or descriptors)
    std::vector<AnswerColDscField> descriptors;
    int64_t begin_row = 1;
    int64_t total_records = -1;  // < 0: the row count
    int64_t total_cols = 0;
    int64_t begin_col = 0;
    int64_t end_col = 0;
};
void AppendColFieldInfo(AnswerBytes* out, const AnswerColumn& column);
// The values of rows [first, first + count) of a column (its presence bitmap first), and its flags.
void AppendColumnValues(AnswerBytes* out, const AnswerColumn& column, uint32_t first, uint32_t count);
void AppendColumnFlags(AnswerBytes* out, const AnswerColumn& column, uint32_t first, uint32_t count);

// Group answers: the head (elapsed time in microseconds), then one record per query slot.
void AppendGroupAnswerHead(AnswerBytes* out, uint32_t elapsed_us);
void AppendGroupRecord(AnswerBytes* out, uint8_t slot, const uint8_t* record, size_t length);
inline void AppendGroupRecord(AnswerBytes* out, uint8_t slot, const AnswerBytes& record) {
    AppendGroupRecord(out, slot, record.data(), record.size());
}
// The framing and request id of a record whose other `body_length` bytes (all after its request id) the
// caller appends: one body built once serves every client that shows the same result.
void AppendGroupRecordHead(AnswerBytes* out, uint8_t slot, uint16_t req_id, size_t body_length);
// A 4-byte length and one LZ4 block (CompressDataLz4); empty when it cannot be made.
AnswerBytes CompressAnswerLz4(const uint8_t* bytes, size_t length);

// What a query's local cache holds, as the cache range request of the operation stream tells it.
struct CachePack {
    bool holds = false;  // false: the single byte 0, nothing cached
    int8_t cache_type = 0;
    int64_t cache_version = 0;
    // One-version caches.
    int32_t data_ver = 0;
    int32_t begin_row = 0;
    int32_t row_count = 0;
    // Day-history caches.
    uint8_t flags = 0;  // 1 rows range, 2 day range, 4 current day, 8 day list
    int32_t dyn_date = 0, dyn_data_ver = 0, dyn_first_row = 0;
    uint32_t dyn_items = 0;
    std::vector<std::pair<int32_t, int32_t>> days;  // date, data version
};
// Bytes read, or -1 when the request is malformed.
int DecodeCachePack(const uint8_t* bytes, size_t length, CachePack* pack);
// The same answer record behind a cache head (ID_TB_MSG_CACHE_HEAD, type, version, the record's kind).
AnswerBytes WithCacheHead(const AnswerBytes& record, int8_t cache_type, std::optional<int64_t> cache_version);

// ---------------------------------------------------------------------------------------------------
// Whole answers

struct AnswerMessage {
    std::string text;
    std::optional<std::string> fixed_key;
    std::optional<std::string> previous_key;
    std::optional<std::string> next_key;
    bool key_fixed = false;
    std::optional<uint32_t> content_type;
    int32_t error_code = 0;  // QueryErrorCode; 0 sends none
};

// How a column update relates the new rows to the held ones (sub-kinds 0, 1, 2, 3, 4, 6, 7, 8; 5 drops
// every column).
struct ColumnSlide {
    uint8_t sub_kind = 0;
    uint32_t front = 0;  // S: new rows in front (2, 4), or held rows dropped from the front (6, 8)
    uint32_t back = 0;   // A: new rows at the end (3, 4)
};

// Keeps what one query's client holds after the answers built so far, so that each answer carries only
// the difference. Not thread-safe; one per query and request id stream.
class AnswerBuilder {
  public:
    struct Options {
        AnswerEncoding encoding;
        // Row-map tables: rows with equal bytes in this record field are the same row (a moved row travels
        // as a move); -1 matches rows by position.
        int key_field = -1;
        bool operator==(const Options&) const = default;
    };
    AnswerBuilder();
    explicit AnswerBuilder(Options options);

    // Kind 1: metadata and the whole table.
    AnswerBytes Full(uint16_t req_id, const AnswerTable& table);
    // Kind 2: the changes from the held table (a metadata change block when the fields changed; fields
    // that keep name, type, width and flag travel as references). Kind 9 when nothing changed. Without
    // a held table: Full.
    AnswerBytes Update(uint16_t req_id, const AnswerTable& table);
    // As above, holding the table itself rather than a copy of it (it must not change afterwards), so
    // that builders of many clients showing one result share it.
    AnswerBytes Full(uint16_t req_id, std::shared_ptr<const AnswerTable> table);
    AnswerBytes Update(uint16_t req_id, std::shared_ptr<const AnswerTable> table);
    // What Full leaves held, without building its bytes: for a client sent the Full record that a
    // builder of the same options built from the same table (Full's bytes depend on nothing else).
    void AssumeFull(std::shared_ptr<const AnswerTable> table);
    // Kind 4: the data restarted (held rows dropped on the client), with a metadata change block when
    // the fields changed.
    AnswerBytes Restart(uint16_t req_id, const AnswerTable& table);
    // Kind 5 and kind 6.
    AnswerBytes ColumnFull(uint16_t req_id, const AnswerColTable& table);
    AnswerBytes ColumnUpdate(uint16_t req_id, const AnswerColTable& table, ColumnSlide slide = {});
    // Kind 3 (the client keeps its table) and kind 9.
    static AnswerBytes Message(uint16_t req_id, const AnswerMessage& message);
    static AnswerBytes NoChange(uint16_t req_id);
    // Kind 8 behind a cache head: the answer head (no metadata) and a cache payload built by the caller.
    static AnswerBytes CacheData(uint16_t req_id, int8_t cache_type, std::optional<int64_t> cache_version,
                                 const AnswerHeadItems& head, const AnswerBytes& payload);

    // Kind 8 for a query whose one-version cache (types 1 and 2) holds what `pack` says: the table as
    // Full would send it, but rows the cache holds travel as references (data rows only for type 1; for
    // type 2 the fixed rows are the history and the data rows the rest). Nothing when the pack does not
    // describe this version of the table: the server then sends Full behind a cache head.
    std::optional<AnswerBytes> OneVersionCacheAnswer(uint16_t req_id, const AnswerTable& table,
                                                     int8_t cache_type, int64_t cache_version,
                                                     const CachePack& pack);
    // Kind 8 for a day-history cache (type 3): `table.dates` lists the days of the fixed rows and, when
    // there are data rows, the current day last. Days the pack lists in the same version travel by date,
    // the current day reuses the rows the cache holds.
    std::optional<AnswerBytes> DayCacheAnswer(uint16_t req_id, const AnswerTable& table,
                                              int64_t cache_version, const CachePack& pack);

    // Forgets the held state (the client was reset, or the statement changed).
    void Reset();
    bool holds_table() const { return held_ != nullptr; }
    const Options& options() const { return options_; }
    const AnswerTable* held() const { return held_.get(); }

  private:
    struct HeldWindow {
        int64_t window = 0, total = 0, begin = 0, end = 0, total_cols = 0, begin_col = 0, end_col = 0;
        int64_t content_type = 0, fixed_rows = 0, data_ver = 0;
        std::string fixed_key_path, fixed_key, previous_key, next_key;
        std::vector<DateInfo> dates;
        bool key_fixed = false;
    };
    AnswerHeadItems HeadFor(const AnswerTable& table, bool full);
    AnswerHeadItems ColumnHeadFor(const AnswerColTable& table, bool full);
    void AppendBody(AnswerBytes* out, const AnswerTable& table, bool restart, bool meta_changed,
                    const std::vector<int16_t>& map);
    void AppendRowMapBody(AnswerBytes* out, const AnswerTable& table, bool meta_changed,
                          const std::vector<int16_t>& map);
    void AppendSeriesBody(AnswerBytes* out, const AnswerTable& table, bool meta_changed,
                          const std::vector<int16_t>& map);
    void AppendColumnBody(AnswerBytes* out, const AnswerColTable& table, ColumnSlide slide, bool full);

    Options options_;
    // Keeps the table as what the client now holds: the shared one a caller handed in, else a copy.
    void Hold(const AnswerTable& table);

    std::shared_ptr<const AnswerTable> held_;
    std::shared_ptr<const AnswerTable> sharing_;  // the table of the running Full or Update overload
    std::unique_ptr<AnswerColTable> held_columns_;
    HeldWindow window_;
    bool exact_prices_sent_ = false;
    bool round_integers_sent_ = false;
};

}  // namespace tables
