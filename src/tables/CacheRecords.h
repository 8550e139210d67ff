// Small records the query client shares with the local query cache: the range a statement asks for,
// descriptor values, the date table and queued answers.
#pragma once

#include <cstdint>

namespace tables {

// What part of a table a statement asks for.
enum RangeKind : int32_t {
    kRangeNone = 0,
    kRangeRows = 1,      // begin..end, or the first `begin` rows with end -1
    kRangeDaysBack = 2,  // `begin` days back from today
    kRangeFromDate = 3,  // from the date `begin` (yyyymmdd)
};

struct RangeInfo {
    int32_t begin;
    int32_t end;
    int32_t kind;
};

// One value list of a descriptor field.
struct DscDataItem {
    uint32_t count;
    uint8_t* values;  // count * width bytes, owned
    int32_t date;     // yyyymmdd the values belong to
    int32_t attr_a;
    uint32_t width;
    int32_t attr_b;
};

// The values of one descriptor field.
struct DscData {
    DscDataItem* items;  // owned
    int32_t count;
};

// Frees every item's values and the item array; the caller zeroes the entry.
void ReleaseDscData(DscData* data);

struct DateInfo {
    DateInfo(int32_t date_, int32_t data_ver_, int32_t first_row_)
        : date(date_), data_ver(data_ver_), first_row(first_row_), partial(0) {}
    int32_t date;
    int32_t data_ver;
    int32_t first_row;
    uint8_t partial;  // bit 0: the day is not complete
};

// A binary value of an answer, kept by 64-bit key.
struct BinaryEntry {
    uint32_t len;
    uint8_t* data;  // owned
};
// Release function of the query client's binary-value map.
void FreeBinaryEntry(void* entry, void* user);

}  // namespace tables
