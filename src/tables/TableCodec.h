// Wire codecs of table records: each record travels as its difference from the record before it.
// Cell, flag, thumbnail and variable-length value codecs build the record codec; the column,
// value-series and plain record forms and the LZ4 wrapper complete the set. All are stateless.
//
// Encoders write into a buffer the caller sized (RecordEncodeBound helps) and return the bytes
// written. Decoders read untrusted bytes: each takes an end pointer and returns the bytes read, or -1
// when the input is corrupt or runs past the end; nothing outside the given buffers is touched. They
// trust the descriptions they are given (offsets and widths inside the record, maps naming existing
// fields); RecordDesIsValid checks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tables/TableRecords.h"

namespace tables {

// Option word of the record, cell and column codecs.
enum : uint32_t {
    kCodecPointerMode = 1,    // variable-length values travel as pointer and length (same process only)
    kCodecExactPrices = 2,    // type 18 as exact differences, else rounded to the cell's precision
    kCodecRoundIntegers = 4,  // types 37 to 45 rounded to the cell's precision
    kCodecCleanFlags = 8,     // drop transient flag marks before comparing and sending
};

constexpr int kCodecFailed = -1;
constexpr int kCodecNoDescription = -2;

// Precision codes 1 to 9 are taken on both sides; anything else counts as 1.
inline int ClampPrecision(int code) {
    return code >= 1 && code <= 9 ? code : 1;
}
// Rounding of v to precision code p (1 to 10) as the rounded forms use it.
int64_t RoundToPrecision(int64_t v, int p);

inline bool BitmapGet(const uint8_t* bitmap, int bit) {
    return (bitmap[bit >> 3] & (0x80 >> (bit & 7))) != 0;
}
inline void BitmapSet(uint8_t* bitmap, int bit) {
    bitmap[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
}
inline int BitmapBytes(int bits) {
    return bits > 0 ? (bits - 1) / 8 + 1 : 0;
}

// One cell against its previous value. `shortcut` is the running shortcut index; a shortcut is
// available while it is below `bit_count`. The decoder always writes the target (the previous value
// when the cell did not change); `old` may be the target itself.
int CompressCellByInc(const uint8_t* value, const uint8_t* old, uint8_t* out, uint8_t* bitmap, int bit,
                      int bit_count, int* shortcut, int type, int width, uint32_t options, int precision,
                      bool delta);
int DeCompressCellByInc(uint8_t* target, const uint8_t* old, const uint8_t* in, const uint8_t* end,
                        const uint8_t* bitmap, int bit, int bit_count, int* shortcut, int type, int width,
                        uint32_t options, int precision, bool delta);

// Flag bytes. `old` may be null (zeros).
uint8_t RemoveFlagEx(uint8_t flag);
bool FlagDiff(uint8_t value, uint8_t old, bool remove, uint8_t* out);
int CompressFlag(const uint8_t* flags, const uint8_t* old, int count, uint8_t* out, bool remove);
int DeCompressFlag(uint8_t* target, const uint8_t* old, int count, const uint8_t* in, const uint8_t* end);

// Thumbnail blocks (type 145). The encoder sets the field's bit itself and returns 0 for an unchanged
// block, and also for one whose head or point count cannot be described (it then sends nothing and
// leaves the bit clear, so the stream stays in step). `old` may be null (zeros).
int CompressTnail(const uint8_t* block, const uint8_t* old, const TableFieldBaseInfo& field, uint8_t* out,
                  uint8_t* bitmap, int bit);
int DeCompressTnail(uint8_t* target, const uint8_t* old, const TableFieldBaseInfo& field, const uint8_t* in,
                    const uint8_t* end);
int CompressTnailHead(const uint8_t* head, const uint8_t* old_head, int series, uint8_t* out);
int DeCompressTnailHead(uint8_t* head, const uint8_t* old_head, int series, const uint8_t* in,
                        const uint8_t* end);

// Variable-length values. The decoder overwrites the target without freeing it; on success the target
// owns a new array of len + 1 bytes. An LZ4 value that does not inflate makes the decode fail.
int EncodeVField2Net(const VFieldDef* value, const VFieldDef* old, uint8_t* out);
int DecodeVField2Net(VFieldDef* value, const uint8_t* in, const uint8_t* end);
int EncodeVFieldByBit(const VFieldDef* value, uint8_t* out, uint8_t* bitmap, int bit);
int DecodeVFieldByBit(VFieldDef* value, const uint8_t* in, const uint8_t* end, const uint8_t* bitmap,
                      int bit);

// One record against a previous one: same layout (`map` null, previous in `old`) or mapped (`map`
// gives each field's old index or -1, previous in `old_mapped` with `old_description`). No previous
// record means zeros. The encoder returns 0 for a record equal to its predecessor; `dict_list`, when
// given, receives each changed dictionary index at dict_list[*dict_count++].
// The decoder writes every field of the target; it never frees what the target held. On failure the
// values it allocated are freed again.
int CompressRecordByInc(const uint8_t* record, const uint8_t* old, const RecordDesInfo* description,
                        const uint8_t* old_mapped, const RecordDesInfo* old_description, const int16_t* map,
                        uint8_t* out, uint32_t options, int64_t* dict_list, int* dict_count);
int DeCompressRecordByInc(uint8_t* target, const uint8_t* old, const RecordDesInfo* description,
                          const uint8_t* old_mapped, const RecordDesInfo* old_description, const int16_t* map,
                          const uint8_t* in, const uint8_t* end, uint32_t options);

// DeCompressRecordByInc without a map, for runs of records of one description. The description is
// planned once: each field gets a decoder specialised for its kind and flag presence, with what does not
// change from record to record (type, width, options, the default precision) settled, so the common
// cell types decode without a test of every type per cell. Same bytes, same checks, same results.
class RecordDecoder {
  public:
    RecordDecoder(const RecordDesInfo* description, uint32_t options);
    ~RecordDecoder();
    RecordDecoder(const RecordDecoder&) = delete;
    RecordDecoder& operator=(const RecordDecoder&) = delete;
    int Decode(uint8_t* target, const uint8_t* old, const uint8_t* in, const uint8_t* end) const;
    // `count` records one after another, as a batch sends them: record i into target + i * record_size,
    // against record i - 1 (the first against `old`). The bytes read, or as Decode on failure, with
    // *decoded the records decoded before the one that failed (all of them on success).
    int DecodeRun(uint8_t* target, uint32_t count, const uint8_t* old, const uint8_t* in, const uint8_t* end,
                  uint32_t* decoded) const;
    // True when every successful Decode writes each byte of the target and reads none of it before
    // writing it: a target need not be zeroed first.
    bool WritesWholeRecord() const { return writes_whole_; }

    struct Field;   // the plan, laid out in TableCodec.cpp
    struct Cursor;  // what the fields of one record share while they decode

  private:
    const RecordDesInfo* description_;
    uint32_t options_;
    bool writes_whole_ = false;
    std::vector<Field> fields_;
};

// CompressRecordByInc without a map, planned once for a description as RecordDecoder is: the common cell
// kinds encode without a test of every type per cell. A record may be read out of a wider one: `source`
// then gives, per field, where its value and flag byte lie there, and the description's flag area must be
// its fields' flag bytes in field order (projected records are laid out so); valid() tells whether it is.
// Same bytes as CompressRecordByInc on the record as the description lays it out.
class RecordEncoder {
  public:
    RecordEncoder(const RecordDesInfo* description, uint32_t options,
                  const TableFieldBaseInfo* source = nullptr);
    ~RecordEncoder();
    RecordEncoder(const RecordEncoder&) = delete;
    RecordEncoder& operator=(const RecordEncoder&) = delete;
    bool valid() const { return valid_; }
    const RecordDesInfo* description() const { return description_; }
    // Bytes one record may take (records without variable-length values).
    size_t Bound() const { return bound_; }
    // The record against `old` (null: zeros) into `out`; a record that sends nothing writes its empty
    // bitmap. Bytes written, or kCodecFailed when not valid().
    int Encode(const uint8_t* record, const uint8_t* old, uint8_t* out) const;
    // The same bytes when the caller knows which fields may differ: `changed` has bit i for field i
    // whose value or flag may differ from `old`; every other field must be equal in both. Fields known
    // equal are not read (a text not compared), except those whose encoding spends a bit when equal.
    int EncodeChanged(const uint8_t* record, const uint8_t* old, uint64_t changed, uint8_t* out) const;
    // Whether a record equal to its old one always encodes as its empty bitmap: every field is of a planned
    // kind. (A general cell may be sent though equal, as when its precision code is out of range.)
    bool QuietWhenEqual() const { return quiet_when_equal_; }
    // Whether two records hold the same values and flags; whether one holds only zeros.
    bool Same(const uint8_t* a, const uint8_t* b) const;
    bool Zero(const uint8_t* record) const;
    // Asks for the cache lines Encode will read of a record (one not yet read lies far in memory when a
    // sorted view reads a wide base row by row), and only those: a wide row's fields not read (a day's
    // minute line) are not fetched.
    void Prefetch(const uint8_t* record) const {
        for (uint32_t at : prefetch_) __builtin_prefetch(record + at);
    }
    // The lines EncodeChanged reads when no text changed.
    void PrefetchChanged(const uint8_t* record) const {
        for (uint32_t at : prefetch_numbers_) __builtin_prefetch(record + at);
    }

    struct Field;  // the plan, laid out in TableCodec.cpp

  private:
    const RecordDesInfo* description_;
    uint32_t options_;
    bool valid_ = false;
    bool whole_ = false;   // fields the plan does not cover: CompressRecordByInc whole
    bool gather_ = false;  // flags read field by field from the source
    bool all_flags_ = false;  // every field has a flag
    bool quiet_when_equal_ = false;
    size_t bound_ = 0;
    std::vector<uint32_t> prefetch_;  // offsets that fall in every cache line of the bytes Encode reads
    std::vector<uint32_t> prefetch_numbers_;  // the same without the texts
    uint64_t visit_always_ = ~uint64_t{0};    // fields EncodeChanged reads even when equal
    std::vector<Field> fields_;
};

// Batches in pointer mode. The encoder writes while records remain and a worst-case record still fits
// the capacity, advances *records and *count, and keeps the last record written in `saved` (empty:
// the first record is taken against zeros).
int CompressRecordsByInc(const RecordDesInfo* description, uint8_t* out, size_t capacity,
                         const uint8_t** records, int* count, std::vector<uint8_t>* saved);
// Rows filled (the first `skip` records read go to the first slot and are overwritten), -1 when corrupt.
int DeCompressRecordsByInc(const RecordDesInfo* description, uint8_t* target, int count, int skip,
                           const uint8_t* in, size_t length, const uint8_t* previous);
int CompressRowsByInc(const RecordDesInfo* description, uint8_t* out, const uint8_t* rows, int count,
                      const uint8_t* previous, uint32_t options);
// Decodes until the input is used up; fails when it holds more than `capacity` rows.
int DeCompressRowsByInc(const RecordDesInfo* description, uint8_t* target, int* row_count, int capacity,
                        const uint8_t* in, size_t length, const uint8_t* previous, uint32_t options);

// One field of `row_count` rows `row_size` bytes apart.
int CompressColumnByInc(const uint8_t* rows, int row_count, uint8_t* out, int row_size,
                        const TableFieldBaseInfo& field, int64_t* dict_list, int* dict_count);
int DeCompressColumnByInc(uint8_t* rows, int row_count, const uint8_t* in, const uint8_t* end, int row_size,
                          const TableFieldBaseInfo& field);

// A run of values of one type and width.
constexpr uint8_t kSeriesExtra2 = 0x80;
constexpr uint8_t kSeriesArrayForm = 0x40;
constexpr size_t kSeriesMaxBytes = size_t{1} << 28;
struct ValueSeries {
    uint8_t* values;  // count * width + 128 bytes, malloc'ed; the caller frees it
    uint32_t count;
    uint32_t width;
    int32_t type;
    uint32_t extra1;
    uint32_t extra2;
    uint8_t option;
};
int CompressValueSeries(const uint8_t* values, uint32_t count, uint32_t width, int32_t type, uint32_t extra1,
                        uint32_t extra2, uint8_t option, uint8_t* out);
size_t ValueSeriesEncodeBound(uint32_t count, uint32_t width, int32_t type);
// Bytes read; on failure no values and `fallback`.
int DeCompressValueSeries(const uint8_t* in, const uint8_t* end, int fallback, ValueSeries* series);

// Plain record form with its length prefix. The encoder returns -1 when the record does not fit the
// prefix; the decoder returns the prefix's length (the bytes read without one).
int EncodeRecord2Net(const RecordDesInfo* description, const uint8_t* record, uint8_t* out, uint32_t options);
int DecodeRecord2Net(const RecordDesInfo* description, uint8_t* target, const uint8_t* in, const uint8_t* end,
                     uint32_t options);
int EncodeRecords2Net(const RecordDesInfo* description, uint8_t* out, size_t capacity,
                      const uint8_t** records, int* count);
int DecodeRecords2Net(const RecordDesInfo* description, uint8_t* target, int count, int skip,
                      const uint8_t* in, size_t length);

// Worst-case encoded size of one record (variable-length values counted without their bytes).
size_t RecordEncodeBound(const RecordDesInfo* description, uint32_t options);
// Offsets, widths and flag bytes inside the record; variable-length fields wide enough for a VFieldDef.
bool RecordDesIsValid(const RecordDesInfo* description);

// A 4-byte uncompressed length, then one LZ4 block. The caller frees the result with free().
uint8_t* CompressDataLz4(const uint8_t* data, uint32_t length, uint32_t* out_size);
// Null, and *out_size 0, when the prefix is implausible or the block does not inflate to exactly the
// prefix's length; otherwise length + 1 bytes, the last one 0.
uint8_t* DecompressDataLz4(const uint8_t* block, uint32_t block_size, uint32_t* out_size);
// The length such a block says it inflates to; -1 when that cannot be true.
int64_t Lz4InflatedLength(const uint8_t* block, uint32_t block_size);
// Inflates the block into `out`, which holds the Lz4InflatedLength bytes; false unless it fills them.
bool DecompressDataLz4Into(const uint8_t* block, uint32_t block_size, uint8_t* out, uint32_t length);
// Appends the CompressDataLz4 block of `prefix` followed by what `block` (a CompressDataLz4 block)
// holds, without compressing again: the prefix joins the literals of the block's first sequence, so one
// block built once serves answers that differ only in their first bytes. False, with nothing appended,
// when `block` does not start like one.
bool PrependLz4Literals(const uint8_t* prefix, size_t prefix_length, const uint8_t* block, size_t block_size,
                        std::vector<uint8_t>* out);
// The same in two pieces: appends only what differs from `block` (its length, first token and the
// prefix) and returns where in `block` the rest starts, which follows unchanged; 0, with nothing
// appended, when PrependLz4Literals would be false.
size_t PrependLz4Head(const uint8_t* prefix, size_t prefix_length, const uint8_t* block, size_t block_size,
                      std::vector<uint8_t>* out);

}  // namespace tables
