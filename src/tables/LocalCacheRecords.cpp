/*
 * Converts record descriptions to a flat block for the cache files and back, and manages the
 * memory of per-day descriptor values. BuildMetaInfoBlock writes a little-endian head followed by
 * the field structs as raw memory, so a change to TableFieldBaseInfo changes the stored format.
 * ParseMetaInfoBlock restores the description, and MetaBlockMatchesLayout then compares the block
 * with a freshly computed layout. The day records are allocated with calloc and malloc and must be
 * freed through ReleaseOneDayDsc.
 */
#include "tables/LocalCacheRecords.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "tables/MetaBlock.h"
#include "tables/TableCodec.h"

namespace tables {

bool RecordDesIsCacheable(const RecordDesInfo& des, int32_t dsc_fields_num) {
    // Both the description's has_vfields switch and the type of each record field must rule out
    // variable-length values, since a plain copy would share the pointers they own. Descriptor
    // fields are not part of the type test.
    if (!des.fields || des.field_num <= 0 || dsc_fields_num < 0 || des.record_size <= 0 || des.has_vfields)
        return false;
    if (!RecordDesIsValid(&des)) return false;
    for (int32_t i = 0; i < des.field_num; ++i)
        if (IsVarFieldType(des.fields[i].type)) return false;
    return true;
}

std::vector<uint8_t> BuildMetaInfoBlock(const RecordDesInfo& des, int32_t dsc_fields_num) {
    // Summed in 64 bits so that two large counts cannot overflow. A negative sum would wrap in
    // length, hence the separate test for it below.
    const int64_t fields = int64_t{des.field_num} + dsc_fields_num;
    const uint64_t length = kMetaBlockHead + static_cast<uint64_t>(fields) * sizeof(TableFieldBaseInfo);
    if (fields < 0 || length > kMetaBlockMaxLength || (fields > 0 && !des.fields)) return {};
    std::vector<uint8_t> block;
    block.reserve(static_cast<size_t>(length));
    // Head layout: field count at 0, descriptor count at 4, record size at 8, flag offset at 12,
    // flag size at 16, the has_vfields byte at 20 and three zero bytes, 24 in all.
    // ParseMetaInfoBlock reads the same offsets.
    PutLE(&block, static_cast<uint32_t>(des.field_num), 4);
    PutLE(&block, static_cast<uint32_t>(dsc_fields_num), 4);
    PutLE(&block, static_cast<uint32_t>(des.record_size), 4);
    PutLE(&block, static_cast<uint32_t>(des.flag_offset), 4);
    PutLE(&block, static_cast<uint32_t>(des.flag_size), 4);
    block.push_back(des.has_vfields);
    block.insert(block.end(), 3, 0);
    const auto* p = reinterpret_cast<const uint8_t*>(des.fields);
    block.insert(block.end(), p, p + static_cast<size_t>(fields) * sizeof(TableFieldBaseInfo));
    return block;
}

bool ParseMetaInfoBlock(const uint8_t* block, size_t length, RecordDesInfo* des, int32_t* dsc_fields_num) {
    *des = RecordDesInfo{};
    *dsc_fields_num = 0;
    if (!block || length < kMetaBlockHead) return false;
    const auto field_num = static_cast<int32_t>(GetLE(block, 4));
    const auto dsc = static_cast<int32_t>(GetLE(block + 4, 4));
    if (field_num <= 0 || dsc < 0) return false;
    const uint64_t fields = uint64_t(field_num) + uint64_t(dsc);
    // The length must match exactly, which keeps the allocation and the copy below within what the
    // block really holds.
    if (kMetaBlockHead + fields * sizeof(TableFieldBaseInfo) != length) return false;
    // Filled in a local, so a failure leaves *des blank and the caller has nothing to free.
    RecordDesInfo d{};
    d.field_num = field_num;
    d.record_size = static_cast<int32_t>(GetLE(block + 8, 4));
    d.flag_offset = static_cast<int32_t>(GetLE(block + 12, 4));
    d.flag_size = static_cast<int32_t>(GetLE(block + 16, 4));
    d.has_vfields = block[20];
    d.fields = static_cast<TableFieldBaseInfo*>(malloc(fields * sizeof(TableFieldBaseInfo)));
    if (!d.fields) return false;
    memcpy(d.fields, block + kMetaBlockHead, fields * sizeof(TableFieldBaseInfo));
    // Forces a terminator into each name, so that a block with a full name buffer cannot make
    // string reads run on.
    for (uint64_t i = 0; i < fields; ++i) d.fields[i].name[sizeof d.fields[i].name - 1] = 0;
    if (!RecordDesIsCacheable(d, dsc)) {
        free(d.fields);
        return false;
    }
    *des = d;
    *dsc_fields_num = dsc;
    return true;
}

bool MetaBlockMatchesLayout(const uint8_t* block, size_t length) {
    if (!block || length < kMetaBlockHead || (length - kMetaBlockHead) % sizeof(TableFieldBaseInfo) != 0)
        return false;
    // The three bytes after has_vfields, which BuildMetaInfoBlock writes as 0.
    if (!AllZeroBytes(block + 21, 3)) return false;
    const size_t count = (length - kMetaBlockHead) / sizeof(TableFieldBaseInfo);
    // One copy stays as read while the other is laid out again, so that the two can be compared at
    // the end.
    std::vector<TableFieldBaseInfo> stored(count), laid(count);
    if (count) memcpy(stored.data(), block + kMetaBlockHead, count * sizeof(TableFieldBaseInfo));
    for (size_t i = 0; i < count; ++i) {
        const TableFieldBaseInfo& f = stored[i];
        // An empty name, a name without a terminator or stray bytes behind the terminator reject
        // the block.
        const size_t name = strnlen(f.name, sizeof f.name);
        if (name == 0 || name == sizeof f.name ||
            !AllZeroBytes(reinterpret_cast<const uint8_t*>(f.name) + name, sizeof f.name - name))
            return false;
        // The flag byte: 0, or 1 with the display bits (2: coloured by rise and fall) above it.
        if (*FieldTypeName(f.type) == 0 || (f.has_flag & ~3) || f.has_flag == 2) return false;
        // Everything after has_flag is never filled in by the decoder.
        const auto* tail = reinterpret_cast<const uint8_t*>(&f) + offsetof(TableFieldBaseInfo, reserved1);
        if (!AllZeroBytes(tail, sizeof f - offsetof(TableFieldBaseInfo, reserved1))) return false;
        laid[i] = f;
    }
    RecordDesInfo des{};
    // Recomputes offsets, indexes and flag positions in place. For data fields of width 4
    // (flagged) and 8 and a descriptor field of width 4, the offsets are 0, 4 and 12, the flag
    // area starts at 12 with size 1, the record size is 13 and the return value is 1.
    const int32_t dsc = LayoutMetaFields(laid.data(), static_cast<int32_t>(count), &des);
    if (des.field_num != static_cast<int32_t>(GetLE(block, 4)) ||
        dsc != static_cast<int32_t>(GetLE(block + 4, 4)) ||
        des.record_size != static_cast<int32_t>(GetLE(block + 8, 4)) ||
        des.flag_offset != static_cast<int32_t>(GetLE(block + 12, 4)) ||
        des.flag_size != static_cast<int32_t>(GetLE(block + 16, 4)))
        return false;
    // Any field whose stored position differs from the computed one shows up here.
    return count == 0 || memcmp(laid.data(), stored.data(), count * sizeof(TableFieldBaseInfo)) == 0;
}

OneDayDscData* NewOneDayDsc(int32_t date, int32_t count) {
    // Zeroed memory makes the value pointers null, so a partly filled record can be released at
    // any time.
    auto* d = static_cast<OneDayDscData*>(calloc(1, sizeof(OneDayDscData)));
    if (!d) return nullptr;
    d->date = date;
    if (count > 0) {
        d->entries = static_cast<OneDayDscEntry*>(calloc(static_cast<size_t>(count), sizeof(OneDayDscEntry)));
        if (!d->entries) {
            free(d);
            return nullptr;
        }
        // Set only once the entries exist; a count of 0 or less gives a record with count 0 and
        // null entries.
        d->count = count;
    }
    return d;
}

OneDayDscData* CopyOneDayDscData(const OneDayDscData* source) {
    if (!source) return nullptr;
    OneDayDscData* d = NewOneDayDsc(source->date, source->count);
    if (!d) return nullptr;
    for (int32_t i = 0; i < source->count; ++i) {
        const OneDayDscEntry& e = source->entries[i];
        OneDayDscEntry& t = d->entries[i];
        t = e;
        // The struct copy also took the source's pointer; without this reset both records would
        // free the same values.
        t.values = nullptr;
        // Widened before multiplying: 3 values of width 8 take 24 bytes.
        const size_t bytes = size_t{e.count} * e.width;
        if (e.values && bytes) {
            t.values = static_cast<uint8_t*>(malloc(bytes));
            if (!t.values) {
                // An entry whose values cannot be allocated is kept with count 0 and the copy goes
                // on, so a non-null result may hold fewer values than the source.
                t.count = 0;
                continue;
            }
            memcpy(t.values, e.values, bytes);
        } else {
            t.count = 0;
        }
    }
    return d;
}

void ReleaseOneDayDsc(OneDayDscData** data) {
    if (!data || !*data) return;
    // Values go first, then the entries, then the record, since each is reached through the next.
    for (int32_t i = 0; i < (*data)->count; ++i) free((*data)->entries[i].values);
    free((*data)->entries);
    free(*data);
    *data = nullptr;
}

}  // namespace tables
