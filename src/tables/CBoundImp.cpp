/*
 * Chooses fields of a server table by name and builds a packed upload record from them, then
 * copies caller rows into that layout. The Add calls check each binding against the table field
 * and the caller's row size; Append places the field directly behind the last one, and flag bytes
 * gather behind all fields. Pack, Description and EncodeFieldBlock read the same lists, so rows
 * packed before a further Add call no longer match the layout described after it. The table's
 * field array is held by pointer and must stay valid while bindings are added.
 */
#include "tables/CBoundImp.h"

#include <cstring>

#include "zsql/codec.h"

namespace tables {

namespace {

// Names compare without regard to ASCII case over at most 127 characters.
bool SameName(const char* a, const char* b) {
    return zsql::StrNICmp(a, b, 127) == 0;
}

}  // namespace

// A null field array counts as zero fields, so lookups find nothing instead of reading through it.
CBoundImp::CBoundImp(const TableFieldBaseInfo* fields, int32_t fieldCount, int32_t srcRecordSize)
    : m_fields(fields), m_fieldCount(fields ? fieldCount : 0), m_srcSize(srcRecordSize) {}

const TableFieldBaseInfo* CBoundImp::Find(const char* name, int32_t* tableIndex) const {
    if (!name) return nullptr;
    for (int32_t i = 0; i < m_fieldCount; ++i) {
        if (SameName(m_fields[i].name, name)) {
            if (tableIndex) *tableIndex = i;
            return &m_fields[i];
        }
    }
    return nullptr;
}

bool CBoundImp::IsBound(const char* name) const {
    for (const auto& f : m_bound)
        if (SameName(f.name, name)) return true;
    return false;
}

// The end of the last field plus one byte per flag: fields 4 and 16 bytes wide with one flag give
// 4 + 16 + 1 = 21.
int32_t CBoundImp::RecordSize() const {
    if (m_bound.empty()) return FlagCount();
    const auto& last = m_bound.back();
    return last.offset + last.width + FlagCount();
}

void CBoundImp::Append(const TableFieldBaseInfo& field, int32_t type, int32_t width, int32_t srcOffset,
                       int32_t srcLengthOffset) {
    TableFieldBaseInfo entry = field;
    const int32_t n = Count();
    entry.reserved0 = static_cast<uint32_t>(n);
    entry.offset = m_bound.empty() ? 0 : m_bound.back().offset + m_bound.back().width;
    // The copied entry still describes the server's record; the upload record has a flag byte for
    // this field only after AddFlagField.
    entry.has_flag = 0;
    entry.flag_offset = 0;
    // If several bound fields carry this bit, the last one added is the key.
    if (field.type & 0x10000) m_keyIndex = n;
    // Fields are spaced by the table's width even when fewer bytes are copied; Pack leaves the
    // remaining bytes zero.
    m_widthTotal += field.width;
    m_tb.push_back({n, type, field.type_param, width, srcOffset, srcLengthOffset, entry.offset});
    m_bound.push_back(entry);
    // Flag bytes follow the fields: a field added after a flag moves the flag area.
    for (auto& f : m_bound)
        if (f.has_flag) f.flag_offset += static_cast<uint32_t>(field.width);
}

bool CBoundImp::AddField(const char* name, int32_t type, int32_t srcOffset, int32_t width) {
    if (Count() >= kMaxFields) return false;
    const TableFieldBaseInfo* field = Find(name, nullptr);
    if (!field || IsBound(field->name)) return false;
    if (width == 0) width = field->width;
    if (FieldTypeCode(field->type) != FieldTypeCode(type)) return false;
    if (width < 0 || field->width < width) return false;
    // The sum is taken in 64 bits, so a large offset cannot overflow and slip past the limit.
    if (srcOffset < 0 || static_cast<int64_t>(srcOffset) + width > m_srcSize) return false;
    // The zero length offset tells Pack to copy the bytes as they are.
    Append(*field, type, width, srcOffset, 0);
    return true;
}

bool CBoundImp::AddVarField(const char* name, int32_t type, int32_t srcOffset, int32_t srcLengthOffset) {
    if (Count() >= kMaxFields) return false;
    const TableFieldBaseInfo* field = Find(name, nullptr);
    if (!field || IsBound(field->name)) return false;
    // The value's slot and its length must lie inside the caller's row, as for fixed fields.
    if (srcOffset < 0 || static_cast<int64_t>(srcOffset) + field->width > m_srcSize) return false;
    if (srcLengthOffset < 0 || static_cast<int64_t>(srcLengthOffset) + 4 > m_srcSize) return false;
    Append(*field, type, field->width, srcOffset, srcLengthOffset);
    m_hasVFields = true;
    return true;
}

bool CBoundImp::AddFlagField(const char* name, int32_t srcFlagOffset) {
    if (srcFlagOffset < 0 || static_cast<int64_t>(srcFlagOffset) + 1 > m_srcSize) return false;
    const TableFieldBaseInfo* field = Find(name, nullptr);
    if (!field) return false;
    for (auto& f : m_bound) {
        if (!SameName(f.name, field->name)) continue;
        if (f.has_flag) return false;
        const auto& last = m_bound.back();
        f.has_flag = 1;
        // With fields of 4 and 8 bytes the first flag lies at 12; binding a 2-byte field later
        // makes Append move it to 14.
        f.flag_offset = static_cast<uint32_t>(last.offset + last.width + FlagCount());
        m_flags.push_back({srcFlagOffset, FlagCount()});
        return true;
    }
    return false;
}

std::vector<uint8_t> CBoundImp::Pack(const uint8_t* rows, int32_t count) const {
    const size_t r = static_cast<size_t>(RecordSize());
    // Rows are written r bytes apart, so the 8 extra bytes per row collect at the end: two rows of
    // 21 bytes start at 0 and 21 in a buffer of 58.
    std::vector<uint8_t> out(static_cast<size_t>(count) * (r + 8), 0);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* src = rows + static_cast<size_t>(i) * static_cast<size_t>(m_srcSize);
        uint8_t* dst = out.data() + static_cast<size_t>(i) * r;
        for (const auto& tb : m_tb) {
            if (tb.srcLengthOffset) {
                // The value travels by its own length, whatever the slot's copy says.
                VFieldDef def{};
                // Only the VFieldDef is copied, not the bytes it points to, so the caller's values
                // must outlive the packed rows.
                memcpy(&def, src + tb.srcOffset,
                       sizeof(def) < static_cast<size_t>(tb.width) ? sizeof(def)
                                                                   : static_cast<size_t>(tb.width));
                memcpy(&def.len, src + tb.srcLengthOffset, sizeof(def.len));
                if (!def.data) def.len = 0;
                def.storage = 0;
                memcpy(dst + tb.targetOffset, &def, sizeof(def));
            } else {
                memcpy(dst + tb.targetOffset, src + tb.srcOffset, static_cast<size_t>(tb.width));
            }
        }
        // The same place as the field's flag_offset, since m_widthTotal is where the last field
        // ends.
        for (const auto& fc : m_flags) dst[m_widthTotal + fc.flagIndex] = src[fc.srcOffset];
    }
    return out;
}

// The result points into m_bound, so another AddField or AddVarField can leave its fields pointer
// dangling.
RecordDesInfo CBoundImp::Description() {
    RecordDesInfo des{};
    des.fields = m_bound.data();
    des.field_num = Count();
    des.record_size = RecordSize();
    des.flag_offset = m_widthTotal;
    des.flag_size = FlagCount();
    des.has_vfields = m_hasVFields ? 1 : 0;
    return des;
}

void CBoundImp::EncodeFieldBlock(int32_t listIndex, std::vector<uint8_t>* out) const {
    uint8_t buf[160];
    auto put = [&](int n) { out->insert(out->end(), buf, buf + n); };
    put(zsql::EncodeIntVar(buf, listIndex));
    put(zsql::EncodeIntVar(buf, RecordSize()));
    put(zsql::EncodeIntVar(buf, Count()));
    put(zsql::EncodeIntVar(buf, FlagCount()));
    out->push_back(m_hasVFields ? 1 : 0);
    int32_t type = 0, param = 0, width = 0, format = 0;
    for (const auto& f : m_bound) {
        // Each attribute is sent only when it differs from the previous field's, starting from
        // zeros. A first field with a nonzero type and width 4, and no other attributes, gets
        // 0xA0; an identical second one with a flag gets just 0x08.
        uint8_t head = 0;
        if (f.type != type) head |= 0x80;
        if (f.type_param != param) head |= 0x40;
        if (f.width != width) head |= 0x20;
        if (f.format != format) head |= 0x10;
        if (f.has_flag) head |= 0x08;
        out->push_back(head);
        put(zsql::EncodeTrimmedText(buf, f.name, sizeof(f.name)));
        if (head & 0x80) put(zsql::EncodeIntVar(buf, f.type));
        if (head & 0x40) put(zsql::EncodeIntVar(buf, f.type_param));
        if (head & 0x20) put(zsql::EncodeIntVar(buf, f.width));
        if (head & 0x10) put(zsql::EncodeIntVar(buf, f.format));
        type = f.type;
        param = f.type_param;
        width = f.width;
        format = f.format;
    }
}

}  // namespace tables
