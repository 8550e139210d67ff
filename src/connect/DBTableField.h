// Field and descriptor records of a received table.
#pragma once

#include <cstdint>

namespace connection {

// Role bits of DBTableField::type (bits 16-23).
constexpr int32_t kFieldRoleKey = 0x01 << 16;
constexpr int32_t kFieldRoleHidden = 0x02 << 16;  // this column and every later one stay out of exports
constexpr int32_t kFieldRoleTreeKey = 0x20 << 16;

struct DBTableField {
    // NUL-terminated names one after the other: the field name, then its aliases; an empty name or the
    // end of the buffer ends the list.
    char name[128];
    int32_t type;        // bits 0-15 the data type, bits 16-23 the role bits
    int32_t type_param;  // thumbnails: point type | point width << 16
    int32_t offset;
    int32_t width;
    int32_t format;  // bits 0-3: precision code
    int32_t attrs;   // bit 3 widens the displayed column
    int32_t style_index;
    int32_t has_style_col;
    int32_t col_level;
    int32_t col_sub_items;
    int32_t parent_col;
    int32_t col_expand;
    char* col_path;  // column answers: owned by whoever holds the record (query packet or table)
};

struct DescriptInfo {
    int32_t item_id;
    int32_t records;
};

struct DBTableDescript {
    DBTableField field;
    uint8_t* data;   // owned: field.width bytes per value
    uint8_t* flags;  // owned: one flag byte per value
    int32_t rows;
    int32_t data_capacity;
    int32_t flags_capacity;
    DescriptInfo* info;  // owned: one entry per block of the latest answer
    int32_t info_capacity;
};

}  // namespace connection
