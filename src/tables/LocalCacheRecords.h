// Records the local query cache exchanges with the answer decoder: the cache head that opens every
// data file, an answer handed to a cache, and the day records of the day-history cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tables/CacheRecords.h"
#include "tables/TableRecords.h"

namespace tables {

constexpr uint32_t kCacheMagic = 0x88888;
constexpr uint8_t kCacheHeadLength = 24;

enum CacheType : int32_t {
    kCacheNone = 0,
    kRowTableVersionDyn = 1,
    kRowTableVersionAllHis = 2,
    kRowTableVersionDayHis = 3,
    kCacheNotStored = 5,
};

// 24 bytes, little-endian, at the start of every data file.
struct CacheHead {
    uint32_t magic;
    uint8_t head_length;
    uint8_t reserved[3];
    int32_t cache_type;
    int32_t table_kind;
    int64_t cache_version;
};
static_assert(sizeof(CacheHead) == 24);

inline CacheHead MakeCacheHead(int32_t cache_type, int32_t table_kind, int64_t cache_version) {
    CacheHead h{};
    h.magic = kCacheMagic;
    h.head_length = kCacheHeadLength;
    h.cache_type = cache_type;
    h.table_kind = table_kind;
    h.cache_version = cache_version;
    return h;
}

// Descriptor values of one field for one day.
struct OneDayDscEntry {
    uint32_t count;
    uint8_t* values;  // count * width bytes, owned
    int32_t attr_a;
    uint32_t width;
    int32_t attr_b;
};

// Descriptor values of one day: one entry per descriptor field.
struct OneDayDscData {
    int32_t date;
    int32_t count;
    OneDayDscEntry* entries;  // owned
};

// One day of a series split by day.
struct OneDayData {
    int32_t data_ver;
    int32_t first_row;
    int32_t date;
    int32_t items;                    // rows of the day
    uint8_t* records;                 // items * record_size bytes
    OneDayDscData* desc_data_caches;  // descriptor values of the day, or null
};

// An answer handed to a cache. The cache reads it and copies what it keeps.
struct RowTableCacheInfo {
    CacheHead head{};
    RecordDesInfo des{};  // record fields, then dsc_fields_num descriptor fields in the same array
    int32_t dsc_fields_num = 0;
    int32_t first_row = 0;  // 0 with last_row 0: no rows
    int32_t last_row = 0;
    // Types 1 and 2.
    int32_t data_ver = 0;
    int32_t total_rows = 0;
    const DscData* dsc_data = nullptr;
    const uint8_t* rows = nullptr;
    // Type 3.
    int32_t day_count = 0;
    const OneDayData* days = nullptr;
    const OneDayData* dyn_day = nullptr;
    const DscData* day_dsc_data = nullptr;
};

// Rows an answer carries by its first and last row.
inline int64_t CacheInfoRowCount(int32_t first_row, int32_t last_row) {
    if (first_row == 0 && last_row == 0) return 0;
    return last_row >= first_row ? int64_t{last_row} - first_row + 1 : 0;
}

// The cache keeps records by plain copies, so a layout whose records own variable-length values is
// not cached.
bool RecordDesIsCacheable(const RecordDesInfo& des, int32_t dsc_fields_num);

// Record description block: 24-byte head, then the field records (data fields, descriptor fields).
constexpr size_t kMetaBlockHead = 24;
constexpr size_t kMetaBlockMaxLength = 0xFFFF;
// Empty when the description cannot be stored (too many fields for the 16-bit length).
std::vector<uint8_t> BuildMetaInfoBlock(const RecordDesInfo& des, int32_t dsc_fields_num);
// Reads a block back; the fields are malloc'ed (the caller frees des->fields). False when the block
// is malformed or describes a layout the cache does not keep.
bool ParseMetaInfoBlock(const uint8_t* block, size_t length, RecordDesInfo* des, int32_t* dsc_fields_num);
// Whether a block read from a file is one BuildMetaInfoBlock wrote for a decoded description: reserved
// bytes 0, names 0-padded, known type codes, and offsets, flag bytes and sizes where the layout puts
// them. Call after ParseMetaInfoBlock accepted it.
bool MetaBlockMatchesLayout(const uint8_t* block, size_t length);

OneDayDscData* NewOneDayDsc(int32_t date, int32_t count);
// A deep copy (entries and values); null for null.
OneDayDscData* CopyOneDayDscData(const OneDayDscData* source);
// Frees the record and its values and sets the pointer to null.
void ReleaseOneDayDsc(OneDayDscData** data);

// Reserved bytes of the cache files are written as 0.
inline bool AllZeroBytes(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Little-endian helpers shared by the cache files.
inline void PutLE(std::vector<uint8_t>* out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint64_t GetLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}

}  // namespace tables
