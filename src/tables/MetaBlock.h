// Metadata blocks of query answers: the full block that starts a table and the change block in which a
// field may be a reference to a field of the previous description. Both build the record description in
// memory; offsets, flag offsets and the record size are computed, not carried.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/TableRecords.h"

namespace tables {

// Lays `count` fields out: offsets by width in order, reserved0 the index, one flag byte per flagged
// record field after the data. The first field whose type has the descriptor bit and every field after
// it are descriptor fields (no flag bytes). Fills field_num, record_size, flag_offset and flag_size of
// `des` (not fields or has_vfields) and returns the number of descriptor fields.
int LayoutMetaFields(TableFieldBaseInfo* fields, int32_t count, RecordDesInfo* des);

// Both return 0, or -1 when the block cannot be taken (a field count that is negative or larger than
// the block could hold). On success des->fields is a new zero-filled array (malloc) of the block's field
// count that the caller owns; a block that ends early leaves the remaining fields zero. `name` receives
// up to 128 bytes, zero-filled. The flag area in the description is the computed one; the header's
// values are read and not used.
int DecodeMetaBlock(const uint8_t* block, size_t length, int32_t* table_kind, char* name, RecordDesInfo* des,
                    int32_t* dsc_count);
// `field_map` receives a new array (malloc) of one int16 per field: the previous field it was copied
// from, or -1. A reference outside the previous array ends the decoding there.
int DecodeMetaChangeBlock(const uint8_t* block, size_t length, RecordDesInfo* des, int32_t* dsc_count,
                          int16_t** field_map, const TableFieldBaseInfo* previous, int32_t previous_count);

}  // namespace tables
