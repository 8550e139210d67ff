/*
 * Looks after the memory of table records: copying them, releasing them and reading their flags
 * and variable-length values. A record is a flat block laid out by its description, and a
 * variable-length field in it holds only a small struct that points to the bytes. The storage bits
 * of that struct decide ownership: with neither the not-owned nor the chain bit set, the bytes are
 * a malloc block to be freed with the record. Copies that must outlive their source therefore go
 * through VFieldCopyOwned, which gathers the bytes into such a block, and the release functions
 * later free it. The field type names and the thumbnail offset are plain lookups beside this.
 */
#include "tables/TableRecords.h"

#include <cstdlib>
#include <cstring>

namespace tables {

// Returns a string literal that must not be freed; a code without a case, such as 5, gives an
// empty string rather than null.
const char* FieldTypeName(int32_t type) {
    switch (FieldTypeCode(type)) {
        case 0:
            return "无效列";
        case 1:
            return "日期";
        case 2:
            return "LTC日期";
        case 3:
            return "LTC小时";
        case 4:
            return "LTC分钟";
        case 6:
            return "LTC秒";
        case 7:
            return "LTC毫秒";
        case 8:
            return "UTC秒";
        case 9:
            return "UTC毫秒";
        case 10:
            return "UTC日期";
        case 11:
            return "UTC小时";
        case 12:
            return "UTC分钟";
        case 17:
            return "价格32";
        case 18:
            return "价格";
        case 33:
            return "整型8";
        case 34:
            return "无符8";
        case 35:
            return "整型16";
        case 36:
            return "无符16";
        case 37:
            return "整型32";
        case 38:
            return "无符32";
        case 39:
            return "整型64";
        case 40:
            return "无符64";
        case 42:
            return "整型32x10n";
        case 43:
            return "无符32x10n";
        case 44:
            return "整型64x10n";
        case 45:
            return "无符64x10n";
        case 65:
            return "浮点";
        case 66:
            return "双精度";
        case 81:
            return "单字符";
        case 82:
            return "文本";
        case 83:
            return "CCODE";
        case 97:
            return "币种";
        case 98:
            return "GUID";
        case 99:
            return "IPV4";
        case 113:
            return "变长文本";
        case 114:
            return "二进制";
        case 129:
            return "图标";
        case 130:
            return "图片";
        case 131:
            return "视频";
        case 132:
            return "声频";
        case 145:
            return "缩略图";
        case 146:
            return "字典索引";
        case 147:
            return "样式索引";
        default:
            return "";
    }
}

// Frees the three arrays but not `info` itself. The pointers are cleared, so a second call does
// nothing.
void ReleaseColFieldInfo(ColTableFieldInfo* info) {
    if (!info) return;
    free(info->text);
    free(info->values);
    free(info->flags);
    info->text = nullptr;
    info->values = nullptr;
    info->flags = nullptr;
}

// The series block is counted only for the multi kind: with 2 series the points start at 3 + 1 + 2
// * 2 = 8, otherwise at 3.
int ThumbnailPointsOffset(const TableFieldBaseInfo& field, uint8_t kind) {
    int series = ThumbnailSeriesCount(field);
    return 3 + (kind == kThumbnailMultiKind && series != 0 ? 1 + 2 * series : 0);
}

// Clears the struct even when the bytes are not its own to free, so releasing it again is
// harmless.
void VFieldRelease(VFieldDef* value) {
    if (!(value->storage & (kVFieldNotOwned | kVFieldChain))) free(value->data);
    *value = VFieldDef{};
}

// `out` must have room for value.len bytes. An empty value succeeds and leaves `out` untouched;
// false means the bytes were refused or the chain ended early, and `out` may then be partly
// written.
bool VFieldGather(const VFieldDef& value, uint8_t* out) {
    if (value.len == 0 || value.data == nullptr) return true;
    if (value.storage & kVFieldNotOwned) return false;
    if (!(value.storage & kVFieldChain)) {
        memcpy(out, value.data, value.len);
        return true;
    }
    // A chain is local memory, but a broken one must not loop forever.
    const uint8_t* block = value.data;
    uint32_t done = 0;
    // The guard counts blocks, because blocks with a count of 0 add nothing to `done` and could
    // circle forever.
    for (uint32_t guard = 0; block != nullptr && done < value.len && guard <= value.len + 64; ++guard) {
        VFieldBlock head;
        memcpy(&head, block, sizeof head);
        // The last block may hold more than is wanted: for a length of 10 and blocks of 6 and 8
        // bytes, the takes are 6 and 4.
        uint32_t take = head.count < value.len - done ? head.count : value.len - done;
        memcpy(out + done, block + sizeof head, take);
        done += take;
        // `next` is an offset from the start of this block, and 0 ends the chain.
        block = head.next != 0 ? block + head.next : nullptr;
    }
    return done == value.len;
}

// False means only that memory ran out; a value that cannot be gathered gives true and an empty
// target. The target is cleared first without being released, so it must not be the source or the
// sole holder of bytes.
bool VFieldCopyOwned(const VFieldDef& source, VFieldDef* target) {
    *target = VFieldDef{};
    if (source.len == 0 || source.data == nullptr) return true;
    auto* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(source.len) + 1));
    if (!bytes) return false;
    if (!VFieldGather(source, bytes)) {
        free(bytes);
        return true;
    }
    // The extra byte ends the text with a zero and is not counted in `len`. `storage` is not
    // copied from the source, since the new block is contiguous whatever the source was.
    bytes[source.len] = 0;
    target->data = bytes;
    target->len = source.len;
    target->tag = source.tag;
    target->wire_flags = source.wire_flags;
    return true;
}

void ReleaseOnlyVFieldsRecords(uint8_t* records, uint32_t count, const RecordDesInfo* description) {
    if (!records || !description || !description->has_vfields || !description->fields) return;
    for (uint32_t r = 0; r < count; ++r) {
        uint8_t* record = records + static_cast<size_t>(r) * description->record_size;
        for (int i = 0; i < description->field_num; ++i) {
            const TableFieldBaseInfo& field = description->fields[i];
            if (!IsVarFieldType(field.type)) continue;
            VFieldDef value = LoadVField(record + field.offset);
            VFieldRelease(&value);
            // The cleared struct is written back so that the record keeps no pointer to freed
            // bytes.
            StoreVField(record + field.offset, value);
        }
    }
}

void ReleaseRecords(uint8_t* records, uint32_t count, const RecordDesInfo* description) {
    if (!records) return;
    // Must come before the free, as the pointers to the values lie inside the records.
    ReleaseOnlyVFieldsRecords(records, count, description);
    free(records);
}

// With a map, each entry must be -1 or a valid index into `source_fields`; fields at -1 keep what
// the target held. The target's old variable-length values are overwritten, not released.
void CopyFromOldRecord(uint8_t* target, const uint8_t* source, const TableFieldBaseInfo* target_fields,
                       int field_count, int record_size, bool mapped, bool deep,
                       const TableFieldBaseInfo* source_fields, const int16_t* map) {
    if (!mapped) {
        memcpy(target, source, static_cast<size_t>(record_size));
    } else {
        for (int i = 0; i < field_count; ++i) {
            if (map[i] == -1) continue;
            const TableFieldBaseInfo& to = target_fields[i];
            const TableFieldBaseInfo& from = source_fields[map[i]];
            // The target's width counts, so the source field must be at least as wide.
            memcpy(target + to.offset, source + from.offset, static_cast<size_t>(to.width));
            if (to.has_flag) target[to.flag_offset] = from.has_flag ? source[from.flag_offset] : 0;
        }
    }
    // Up to here both records point to the same variable-length bytes; a deep copy gives the
    // target its own.
    if (!deep) return;
    for (int i = 0; i < field_count; ++i) {
        const TableFieldBaseInfo& field = target_fields[i];
        if (!IsVarFieldType(field.type)) continue;
        if (mapped && map[i] == -1) continue;
        VFieldDef value = LoadVField(target + field.offset);
        if (value.data == nullptr || value.len == 0) continue;
        VFieldDef copy;
        VFieldCopyOwned(value, &copy);
        // Stored even if the copy failed: the value is then empty instead of shared with the
        // source.
        StoreVField(target + field.offset, copy);
    }
}

// Gives 0 both for a zero flag and for one that is absent or lies beyond the record's length.
uint8_t GetRecordFlags(const uint8_t* record, uint32_t record_length, const TableFieldBaseInfo* field) {
    if (!record || !field || !field->has_flag || field->flag_offset >= record_length) return 0;
    return record[field->flag_offset];
}

// `length` is set only when a pointer is returned. Storage is not looked at: for a chain the
// pointer leads to the first block's header, and VFieldGather is the way to its bytes.
const uint8_t* GetVFieldData(const VFieldDef* value, int* length) {
    if (!value || !value->data || value->len == 0) return nullptr;
    if (length) *length = static_cast<int>(value->len);
    return value->data;
}

}  // namespace tables
