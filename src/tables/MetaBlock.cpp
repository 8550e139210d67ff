#include "tables/MetaBlock.h"

#include <cstdlib>
#include <cstring>

#include "tables/AnswerFormat.h"
#include "zsql/codec.h"

namespace tables {

namespace {

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    int32_t IntVar() {
        int32_t v = 0;
        int n = ok ? zsql::DecodeIntVar(p, end, &v) : 0;
        if (!n) ok = false;
        p += n;
        return v;
    }
    uint32_t UIntVar() {
        uint32_t v = 0;
        int n = ok ? zsql::DecodeUIntVar(p, end, &v) : 0;
        if (!n) ok = false;
        p += n;
        return v;
    }
    uint8_t Byte() {
        if (!ok || p >= end) {
            ok = false;
            return 0;
        }
        return *p++;
    }
};

// One field entry; `last` holds the values an absent item repeats. False when it runs past the block.
bool DecodeFieldEntry(Reader& r, TableFieldBaseInfo* f, TableFieldBaseInfo* last) {
    const uint8_t head = r.Byte();
    if (!r.ok) return false;
    const int inline_length = head & 7;
    if (inline_length) {
        if (r.end - r.p < inline_length) return false;
        memcpy(f->name, r.p, static_cast<size_t>(inline_length));
        r.p += inline_length;
    } else {
        int n = zsql::DecodeFixedText(r.p, r.end, f->name, sizeof f->name);
        if (!n) return false;
        r.p += n;
    }
    f->type = head & 0x80 ? r.IntVar() : last->type;
    f->type_param = head & 0x40 ? r.IntVar() : last->type_param;
    f->width = head & 0x20 ? r.IntVar() : last->width;
    f->format = head & 0x10 ? r.IntVar() : last->format;
    f->has_flag = r.Byte();  // kept whole: bits above 1 are the field's display flags
    if (!r.ok) return false;
    last->type = f->type;
    last->type_param = f->type_param;
    last->width = f->width;
    last->format = f->format;
    return true;
}

void FinishDescription(TableFieldBaseInfo* fields, int32_t count, uint8_t vfield_switch, RecordDesInfo* des,
                       int32_t* dsc_count) {
    des->fields = fields;
    // The flag area the header states is not trusted: an area laid over other cells would let flag bytes
    // overwrite them (pointers of variable-length values included). The computed area is what a
    // consistent server states anyway.
    *dsc_count = LayoutMetaFields(fields, count, des);
    // A variable-length field makes the switch on whatever the header said, so that its values are
    // always owned and freed.
    des->has_vfields = vfield_switch != 0;
    for (int32_t i = 0; i < des->field_num; ++i)
        if (IsVarFieldType(fields[i].type)) des->has_vfields = 1;
}

}  // namespace

int LayoutMetaFields(TableFieldBaseInfo* fields, int32_t count, RecordDesInfo* des) {
    // Widths come from the wire: a negative width or a layout past 1 GiB makes the description invalid
    // (record_size -1) instead of wrapping.
    constexpr int64_t kLimit = int64_t{1} << 30;
    int64_t offset = 0;
    bool broken = false;
    int32_t descriptor_start = -1;
    int64_t data_size = 0;
    for (int32_t i = 0; i < count; ++i) {
        TableFieldBaseInfo& f = fields[i];
        if (descriptor_start < 0 && (f.type & kDescriptorFieldBit)) {
            descriptor_start = i;
            data_size = offset;
        }
        f.offset = static_cast<int32_t>(offset);
        f.reserved0 = static_cast<uint32_t>(i);
        if (f.width < 0) broken = true;
        offset += f.width < 0 ? 0 : f.width;
        if (offset > kLimit) {
            broken = true;
            offset = kLimit;
        }
    }
    if (descriptor_start < 0) data_size = offset;
    const int32_t record_fields = descriptor_start >= 0 ? descriptor_start : count;
    int32_t flagged = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i < record_fields && fields[i].has_flag)
            fields[i].flag_offset = static_cast<uint32_t>(data_size + flagged++);
        else
            fields[i].flag_offset = 0;
    }
    des->field_num = record_fields;
    des->record_size = broken ? -1 : static_cast<int32_t>(data_size + flagged);
    des->flag_offset = static_cast<int32_t>(data_size);
    des->flag_size = flagged;
    return count - record_fields;
}

int DecodeMetaBlock(const uint8_t* block, size_t length, int32_t* table_kind, char* name, RecordDesInfo* des,
                    int32_t* dsc_count) {
    Reader r{block, block + length};
    char text[128];
    int n = zsql::DecodeFixedText(r.p, r.end, text, sizeof text);
    if (!n) return -1;
    r.p += n;
    if (name) memcpy(name, text, sizeof text);
    const int32_t kind = r.IntVar();
    const int32_t count = r.IntVar();
    r.UIntVar();  // flag area offset and size: computed instead
    r.UIntVar();
    const uint8_t vfields = r.Byte();
    // Every entry takes at least two bytes: a count beyond the block is not a description.
    if (!r.ok || count < 0 || static_cast<size_t>(count) > length) return -1;
    auto* fields = static_cast<TableFieldBaseInfo*>(
        calloc(count ? static_cast<size_t>(count) : 1, sizeof(TableFieldBaseInfo)));
    if (!fields) return -1;
    TableFieldBaseInfo last{};
    for (int32_t i = 0; i < count && r.p < r.end; ++i)
        if (!DecodeFieldEntry(r, &fields[i], &last)) {
            fields[i] = TableFieldBaseInfo{};
            break;
        }
    *table_kind = kind;
    *des = RecordDesInfo{};
    FinishDescription(fields, count, vfields, des, dsc_count);
    return 0;
}

int DecodeMetaChangeBlock(const uint8_t* block, size_t length, RecordDesInfo* des, int32_t* dsc_count,
                          int16_t** field_map, const TableFieldBaseInfo* previous, int32_t previous_count) {
    Reader r{block, block + length};
    const int32_t count = r.IntVar();
    r.UIntVar();  // flag area offset and size: computed instead
    r.UIntVar();
    const uint8_t vfields = r.Byte();
    if (!r.ok || count < 0 || static_cast<size_t>(count) > length) return -1;
    const size_t bitmap_bytes = static_cast<size_t>(count > 0 ? (count - 1) / 8 + 1 : 1);
    if (static_cast<size_t>(r.end - r.p) < bitmap_bytes) return -1;
    const uint8_t* bitmap = r.p;
    r.p += bitmap_bytes;
    auto* fields = static_cast<TableFieldBaseInfo*>(
        calloc(count ? static_cast<size_t>(count) : 1, sizeof(TableFieldBaseInfo)));
    auto* map = static_cast<int16_t*>(malloc(sizeof(int16_t) * (count ? static_cast<size_t>(count) : 1)));
    if (!fields || !map) {
        free(fields);
        free(map);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) map[i] = -1;
    TableFieldBaseInfo last{};
    for (int32_t i = 0; i < count && r.p < r.end; ++i) {
        if (bitmap[i / 8] & (0x80 >> (i % 8))) {
            int16_t index = 0;
            int n = zsql::DecodeInt16Var(r.p, r.end, &index);
            if (!n || index < 0 || index >= previous_count || !previous) break;
            r.p += n;
            fields[i] = previous[index];
            map[i] = index;
            continue;
        }
        if (!DecodeFieldEntry(r, &fields[i], &last)) {
            fields[i] = TableFieldBaseInfo{};
            break;
        }
    }
    *des = RecordDesInfo{};
    FinishDescription(fields, count, vfields, des, dsc_count);
    *field_map = map;
    return 0;
}

}  // namespace tables
