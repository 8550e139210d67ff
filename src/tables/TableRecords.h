// Records shared by everything that receives, caches or uploads tables: field descriptions, record
// descriptions, variable-length values, column descriptions and thumbnail heads. A table is an array
// of fixed-size records; each field lies at its offset, and flagged fields own one byte in the
// record's flag area. TableFieldBaseInfo is written unchanged into cache files, so its layout is a
// file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tables {

// Field data-type codes (low 16 bits of a field's type word).
enum TableFieldType : int32_t {
    kFieldInvalid = 0,
    kFieldDate = 1,    // int32 yyyymmdd
    kFieldLtcDay = 2,  // 48-bit milliseconds + 16-bit tag, carried at day resolution
    kFieldLtcHour = 3,
    kFieldLtcMinute = 4,
    kFieldLtcSecond = 6,
    kFieldLtcMillisecond = 7,
    kFieldUtcSecond = 8,  // int64
    kFieldUtcMillisecond = 9,
    kFieldUtcDate = 10,  // named only
    kFieldUtcHour = 11,
    kFieldUtcMinute = 12,
    kFieldPrice32 = 17,
    kFieldPrice = 18,
    kFieldInt8 = 33,
    kFieldUInt8 = 34,
    kFieldInt16 = 35,
    kFieldUInt16 = 36,
    kFieldInt32 = 37,
    kFieldUInt32 = 38,
    kFieldInt64 = 39,
    kFieldUInt64 = 40,
    kFieldInt32x10n = 42,
    kFieldUInt32x10n = 43,
    kFieldInt64x10n = 44,
    kFieldUInt64x10n = 45,
    kFieldFloat = 65,
    kFieldDouble = 66,
    kFieldChar = 81,
    kFieldText = 82,
    kFieldCCode = 83,
    kFieldCurrency = 97,  // named only
    kFieldGuid = 98,
    kFieldIPv4 = 99,
    kFieldVarText = 113,
    kFieldBinary = 114,
    kFieldVar115 = 115,
    kFieldIcon = 129,
    kFieldPicture = 130,
    kFieldVideo = 131,
    kFieldAudio = 132,
    kFieldThumbnail = 145,
    kFieldDictIndex = 146,
    kFieldStyleIndex = 147,  // column answers only
};

inline int FieldTypeCode(int32_t type) {
    return type & 0xFFFF;
}
// Every code from 113 to 143 holds a VFieldDef in the record.
inline bool IsVarFieldType(int32_t type) {
    int t = FieldTypeCode(type);
    return t >= 113 && t <= 143;
}
// The variable-length kinds the codecs carry.
inline bool IsCarriedVarFieldType(int32_t type) {
    int t = FieldTypeCode(type);
    return (t >= 113 && t <= 115) || (t >= 129 && t <= 132);
}
// The user-facing name of a type code; "" for codes outside the table.
const char* FieldTypeName(int32_t type);

// Per-cell flag byte.
constexpr uint8_t kFlagEmptyMask = 0x03;    // 3: the cell has no value
constexpr uint8_t kFlagInvalidMask = 0x0C;  // 3 << 2: the value is invalid
inline bool FlagIsEmpty(uint8_t flag) {
    return (flag & kFlagEmptyMask) == kFlagEmptyMask;
}
inline bool FlagIsInvalid(uint8_t flag) {
    return (flag & kFlagInvalidMask) == kFlagInvalidMask;
}
// Precision code n means n - 1 decimals; 0 means none given.
inline int FlagPrecision(uint8_t flag) {
    return flag >> 4;
}

struct DocMemHead {
    uint64_t a;
    uint64_t b;
    uint32_t c[4];
    uint32_t d;
    uint32_t e;
    uint8_t f;
    uint8_t g;
    uint8_t padding[6];
};
static_assert(sizeof(DocMemHead) == 48);

struct TableFieldBaseInfo {
    char name[128];
    uint32_t reserved0;
    int32_t type;
    int32_t type_param;  // thumbnails: point type | point width << 16 | series count << 24
    int32_t offset;
    int32_t width;
    int32_t format;  // bits 0-3: default precision code
    uint32_t flag_offset;
    uint8_t has_flag;
    uint8_t reserved1[3];
    int16_t reserved2[3];
    uint8_t padding[2];
    uint32_t reserved3[4];
    DocMemHead doc_mem_head;
};
static_assert(sizeof(TableFieldBaseInfo) == 232);
static_assert(offsetof(TableFieldBaseInfo, type) == 132);
static_assert(offsetof(TableFieldBaseInfo, flag_offset) == 152);
static_assert(offsetof(TableFieldBaseInfo, reserved2) == 160);
static_assert(offsetof(TableFieldBaseInfo, reserved3) == 168);
static_assert(offsetof(TableFieldBaseInfo, doc_mem_head) == 184);

inline int FieldDefaultPrecision(const TableFieldBaseInfo& field) {
    return field.format & 0x0F;
}
inline int ThumbnailPointType(const TableFieldBaseInfo& field) {
    return field.type_param & 0xFFFF;
}
inline int ThumbnailPointWidth(const TableFieldBaseInfo& field) {
    return (field.type_param >> 16) & 0xFF;
}
inline int ThumbnailSeriesCount(const TableFieldBaseInfo& field) {
    return (static_cast<uint32_t>(field.type_param) >> 24) & 0xFF;
}

struct RecordDesInfo {
    TableFieldBaseInfo* fields;
    int32_t field_num;
    int32_t record_size;
    int32_t flag_offset;
    int32_t flag_size;  // 0: no flag area
    uint8_t has_vfields;
};

// VFieldDef::storage bits.
constexpr uint8_t kVFieldNotOwned = 0x01;  // the record cannot supply the bytes; encoded as empty
constexpr uint8_t kVFieldChain = 0x02;     // data points to a block chain
// VFieldDef::wire_flags bits.
constexpr uint8_t kVFieldWireLz4 = 0x01;

struct VFieldDef {
    uint8_t* data;  // owned: len + 1 bytes, the last one 0
    uint32_t len;
    uint16_t tag;  // set by the value's owner; compared when deciding whether it changed
    uint8_t storage;
    uint8_t wire_flags;
};
static_assert(sizeof(VFieldDef) == 16);

// One block of a chain: the next block's offset relative to this one (0 ends), byte count at 8,
// the bytes from 16.
struct VFieldBlock {
    int32_t next;
    int32_t reserved;
    uint32_t count;
    uint32_t reserved2;
};
static_assert(sizeof(VFieldBlock) == 16);

struct ColTableFieldInfo {
    char name[128];
    int32_t type;        // 147: a style-index column
    int32_t type_param;  // not filled by the description decoder
    int32_t width;
    int32_t word32_1;
    uint32_t word32_2;
    uint8_t has_flags;
    uint8_t flag2;
    uint16_t word16_1;
    uint16_t word16_2;
    uint16_t word16_3;
    int16_t word16_4;
    char* text;  // owned, may be null
    int64_t row_count;
    uint8_t* values;  // row_count * width bytes, owned
    uint8_t* flags;   // row_count bytes when has_flags, owned
};

// Frees the buffers a ColTableFieldInfo owns and leaves them null.
void ReleaseColFieldInfo(ColTableFieldInfo* info);

struct MultiMiniMapHead {
    uint8_t count;
    uint8_t pairs[1][2];  // count pairs follow in the block
};

// Thumbnail block layout helpers: byte 0 kind, bytes 1-2 point count, the head for kind 4, then points.
constexpr uint8_t kThumbnailMultiKind = 4;
int ThumbnailPointsOffset(const TableFieldBaseInfo& field, uint8_t kind);

// Little-endian access to a field's value.
inline uint64_t LoadFieldBits(const uint8_t* p, int width) {
    uint64_t v = 0;
    // The usual widths in one load each (the host is little-endian).
    if (width >= 8)
        memcpy(&v, p, 8);
    else if (width == 4)
        memcpy(&v, p, 4);
    else if (width > 0)
        memcpy(&v, p, static_cast<size_t>(width));
    return v;
}
inline void StoreFieldBits(uint8_t* p, uint64_t value, int width) {
    if (width >= 8)
        memcpy(p, &value, 8);
    else if (width == 4)
        memcpy(p, &value, 4);
    else if (width > 0)
        memcpy(p, &value, static_cast<size_t>(width));
}

// Records are packed: a VFieldDef may lie at any offset, so it is copied in and out.
inline VFieldDef LoadVField(const uint8_t* at) {
    VFieldDef v;
    memcpy(&v, at, sizeof v);
    return v;
}
inline void StoreVField(uint8_t* at, const VFieldDef& v) {
    memcpy(at, &v, sizeof v);
}

// Frees the owned bytes of every variable-length field of `count` records, then the array itself.
void ReleaseRecords(uint8_t* records, uint32_t count, const RecordDesInfo* description);
void ReleaseOnlyVFieldsRecords(uint8_t* records, uint32_t count, const RecordDesInfo* description);

// Copies a record, or with `mapped` each target field from source field map[i] (-1: left as is), flag
// byte included. With `deep`, every variable-length value with bytes gets its own copy.
void CopyFromOldRecord(uint8_t* target, const uint8_t* source, const TableFieldBaseInfo* target_fields,
                       int field_count, int record_size, bool mapped, bool deep,
                       const TableFieldBaseInfo* source_fields, const int16_t* map);

// A fresh owned copy (len + 1 bytes, NUL-terminated) of the value's bytes, gathered from a chain when
// needed; the empty value when it has none or they cannot be supplied. false when memory runs out.
bool VFieldCopyOwned(const VFieldDef& source, VFieldDef* target);
// Copies the value's bytes to `out` (len bytes); false when the value cannot supply them.
bool VFieldGather(const VFieldDef& value, uint8_t* out);
void VFieldRelease(VFieldDef* value);

// The record's flag byte for the field, 0 without one or when it lies outside the record.
uint8_t GetRecordFlags(const uint8_t* record, uint32_t record_length, const TableFieldBaseInfo* field);
// The value's bytes and their count; null (length untouched) for the empty value.
const uint8_t* GetVFieldData(const VFieldDef* value, int* length);

}  // namespace tables
