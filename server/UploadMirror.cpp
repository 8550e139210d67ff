/*
 * Turns one upload commit into operations on user tables. The first byte says which blocks follow,
 * in fixed order: names (0x80), field lists (0x40), operations (0x20); each block is decoded
 * within its own declared length. Field lists, the last row of each list and the last moved row
 * outlive a commit, because later commits are coded against them, so commits must be decoded in
 * the order they were sent.
 */
#include "UploadMirror.h"

#include <cstring>
#include <memory>

#include "tables/TableCodec.h"
#include "zsql/codec.h"

namespace dataserver {

namespace {

constexpr uint32_t kMaxRowsPerOperation = 1u << 20;

// Reads a length and that many bytes. The length is compared with what remains after it, before
// any pointer is advanced, so a huge value can't carry p past end. On failure p and out stay as
// they were.
bool ReadText(const uint8_t*& p, const uint8_t* end, std::string* out) {
    uint32_t n = 0;
    int k = zsql::DecodeUIntVar(p, end, &n);
    if (!k || n > static_cast<size_t>(end - p - k)) return false;
    out->assign(reinterpret_cast<const char*>(p + k), n);
    p += k + n;
    return true;
}

bool ReadInt(const uint8_t*& p, const uint8_t* end, int32_t* out) {
    int k = zsql::DecodeIntVar(p, end, out);
    p += k;
    return k > 0;
}

bool ReadUInt(const uint8_t*& p, const uint8_t* end, uint32_t* out) {
    int k = zsql::DecodeUIntVar(p, end, out);
    p += k;
    return k > 0;
}

// Copies one cell out of a decoded record into a value of its own, so that the record's buffers
// can be released afterwards. Empty cells become monostate, texts a string, both floating types a
// double, and whatever is left a 64-bit integer.
UserTables::Value CellValue(const uint8_t* record, const tables::TableFieldBaseInfo& f) {
    if (f.has_flag && (record[f.flag_offset] & tables::kFlagEmptyMask) == tables::kFlagEmptyMask)
        return std::monostate{};
    const uint8_t* at = record + f.offset;
    const int t = tables::FieldTypeCode(f.type);
    if (tables::IsVarFieldType(f.type)) {
        tables::VFieldDef def;
        memcpy(&def, at, sizeof(def));
        return std::string(def.data ? reinterpret_cast<const char*>(def.data) : "", def.data ? def.len : 0);
    }
    // A text that fills its whole width has no terminating zero, hence the bounded length.
    if (t == tables::kFieldText || t == tables::kFieldCCode || t == tables::kFieldChar)
        return std::string(reinterpret_cast<const char*>(at),
                           strnlen(reinterpret_cast<const char*>(at), static_cast<size_t>(f.width)));
    if (t == tables::kFieldDouble && f.width >= 8) {
        double d;
        memcpy(&d, at, sizeof d);
        return d;
    }
    if (t == tables::kFieldFloat && f.width >= 4) {
        float x;
        memcpy(&x, at, sizeof x);
        return static_cast<double>(x);
    }
    int64_t v = 0;
    int w = f.width < 8 ? f.width : 8;
    memcpy(&v, at, static_cast<size_t>(w));
    // Only the low w bytes were copied, so a negative value needs its upper bits set. With w = 2
    // and the bytes FE FF, v is 0xFFFE; OR with -65536 gives -2.
    if (w > 0 && w < 8 && (at[w - 1] & 0x80)) v |= -(int64_t{1} << (8 * w));  // sign of narrow integers
    return v;
}

}  // namespace

// des.fields points into the fields vector, so it is set again after the move. The row's value
// buffers change owner with previous: this list releases its old ones first, and other.previous is
// cleared so that the other's destructor does not release the moved ones again.
UploadMirror::List& UploadMirror::List::operator=(List&& other) noexcept {
    if (this == &other) return *this;
    dropPrevious();
    fields = std::move(other.fields);
    des = other.des;
    des.fields = fields.data();
    previous = std::move(other.previous);
    other.previous.clear();
    return *this;
}

// Releases the value buffers of the kept row, then forgets its bytes. Clearing the vector alone
// would leak them, as the record holds only pointers. Does nothing when no row is kept, so it may
// be called repeatedly.
void UploadMirror::List::dropPrevious() {
    if (des.has_vfields && !fields.empty() && previous.size() == static_cast<size_t>(des.record_size)) {
        des.fields = fields.data();
        tables::ReleaseOnlyVFieldsRecords(previous.data(), 1, &des);
    }
    previous.clear();
}

// On false, operations may already hold those decoded before the error, so the caller must not
// apply them. error should come in empty: the general messages below are filled in only when a
// helper left no reason of its own.
bool UploadMirror::Decode(const uint8_t* body, size_t length, std::vector<UserTables::Operation>* operations,
                          std::string* error) {
    const uint8_t* p = body;
    const uint8_t* end = body + length;
    m_decoded = 0;
    if (length < 1) {
        *error = "empty upload";
        return false;
    }
    uint8_t head = *p++;
    if (head & 0x80) {
        int32_t n = 0;
        if (!ReadInt(p, end, &n) || n < 0 || n > end - p || !DecodeNames(p, p + n, error)) {
            if (error->empty()) *error = "bad name block";
            return false;
        }
        p += n;
        // A new engine: its lists and rows start afresh.
        m_lists.clear();
        // Moves are coded as differences from the last row, so the first move after a name block
        // counts from 0.
        m_lastRow = 0;
    }
    if (head & 0x40) {
        int32_t n = 0;
        if (!ReadInt(p, end, &n) || n < 0 || n > end - p || !DecodeFields(p, p + n, error)) {
            if (error->empty()) *error = "bad field block";
            return false;
        }
        p += n;
    }
    if (head & 0x20) {
        uint32_t n = 0;
        if (!ReadUInt(p, end, &n) || n > static_cast<size_t>(end - p) ||
            !DecodeOps(p, p + n, operations, error)) {
            if (error->empty()) *error = "bad operations";
            return false;
        }
        p += n;
    }
    if (p != end) {
        *error = "trailing bytes after the upload";
        return false;
    }
    return true;
}

// The path and key values are built in locals and stored only once the whole block has been read,
// so a malformed block leaves table() and values() unchanged.
bool UploadMirror::DecodeNames(const uint8_t* p, const uint8_t* end, std::string* error) {
    std::string db, table;
    if (!ReadText(p, end, &db) || !ReadText(p, end, &table)) return false;
    std::string path = db + "." + table;
    std::vector<std::string> values;
    if (p < end) {
        int32_t levels = 0;
        if (!ReadInt(p, end, &levels) || levels < 0 || levels > 64) return false;
        for (int32_t i = 0; i < levels; ++i) {
            std::string part, value;
            if (!ReadText(p, end, &part) || !ReadText(p, end, &value)) return false;
            path += "/" + part;
            values.push_back(std::move(value));
        }
    }
    if (p != end) {
        *error = "trailing bytes in the name block";
        return false;
    }
    m_table = std::move(path);
    m_values = std::move(values);
    return true;
}

// A block may hold several lists, one after another. Each replaces the list of the same index;
// lists it does not mention stay as they are.
bool UploadMirror::DecodeFields(const uint8_t* p, const uint8_t* end, std::string* error) {
    while (p < end) {
        int32_t index = 0, size = 0, count = 0, flags = 0;
        if (!ReadInt(p, end, &index) || !ReadInt(p, end, &size) || !ReadInt(p, end, &count) ||
            !ReadInt(p, end, &flags) || p >= end)
            return false;
        uint8_t hasV = *p++;
        if (index < 0 || index >= 20 || count < 0 || count > 256 || flags < 0 || flags > count) {
            *error = "field list out of range";
            return false;
        }
        List list;
        // Declared outside the loop on purpose: a field whose header bit is not set takes the
        // value of the field before it. A header of 0x20, for example, changes the width and
        // repeats type, param and format.
        int32_t type = 0, param = 0, width = 0, format = 0, offset = 0, flagIndex = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (p >= end) return false;
            uint8_t h = *p++;
            std::string name;
            if (!ReadText(p, end, &name) || name.size() >= 128) return false;
            if ((h & 0x80) && !ReadInt(p, end, &type)) return false;
            if ((h & 0x40) && !ReadInt(p, end, &param)) return false;
            if ((h & 0x20) && !ReadInt(p, end, &width)) return false;
            if ((h & 0x10) && !ReadInt(p, end, &format)) return false;
            // With at most 256 fields of 65536 bytes, the offsets add up to 16 MiB at most and
            // can't overflow an int32_t.
            if (width < 0 || width > 65536) return false;
            tables::TableFieldBaseInfo f{};
            memcpy(f.name, name.data(), name.size());
            f.reserved0 = static_cast<uint32_t>(i);
            f.type = type;
            f.type_param = param;
            f.width = width;
            f.format = format;
            // Fields lie back to back without padding: widths 4, 8 and 2 give the offsets 0, 4 and
            // 12, and the flag bytes start at 14.
            f.offset = offset;
            offset += width;
            f.has_flag = (h & 0x08) ? 1 : 0;
            // For now just the flag's ordinal; the start of the flag bytes is added once all
            // widths are known.
            if (f.has_flag) f.flag_offset = static_cast<uint32_t>(flagIndex++);
            // CellValue copies a whole VFieldDef out of such a field, so a narrower one would be
            // read past its end.
            if (tables::IsVarFieldType(type) && width < static_cast<int32_t>(sizeof(tables::VFieldDef))) {
                *error = "variable-length field narrower than its slot";
                return false;
            }
            list.fields.push_back(f);
        }
        // Flag bytes follow the fields, in field order.
        for (auto& f : list.fields)
            if (f.has_flag) f.flag_offset += static_cast<uint32_t>(offset);
        // The layout worked out here must agree with the declared numbers, since the row decoder
        // and the buffers rely on record_size. Fields of 14 bytes with two flags need a size of
        // 16.
        if (flagIndex != flags || offset + flags != size) {
            *error = "field list does not match its record size";
            return false;
        }
        list.des.field_num = count;
        list.des.record_size = size;
        list.des.flag_offset = offset;
        list.des.flag_size = flags;
        // The client's flag is only a hint: the types decide whether decoded rows own values to release.
        (void)hasV;
        list.des.has_vfields = 0;
        for (const auto& f : list.fields)
            if (tables::IsVarFieldType(f.type)) list.des.has_vfields = 1;
        // The assignment also releases the kept row of the list it replaces; the new list has
        // none, so its next rows decode without a base.
        m_lists[index] = std::move(list);
    }
    return true;
}

bool UploadMirror::DecodeOps(const uint8_t* p, const uint8_t* end,
                             std::vector<UserTables::Operation>* operations, std::string* error) {
    using Op = UserTables::Operation;
    while (p < end) {
        uint8_t code = *p++;
        Op op;
        if (code == 7) {
            op.kind = Op::Clear;
            operations->push_back(std::move(op));
            continue;
        }
        // A move carries count + 1 differences: the rows to move, then the target. From m_lastRow
        // 0, a count of 2 with 5, 1, -4 moves rows 5 and 6 to position 2. m_lastRow then stays 2
        // for the next move, even in a later commit.
        if (code == 6) {
            uint32_t count = 0;
            if (p >= end || *p++ != 3 || !ReadUInt(p, end, &count) || count > kMaxRowsPerOperation)
                return false;
            for (uint32_t i = 0; i <= count; ++i) {
                int32_t delta = 0;
                if (!ReadInt(p, end, &delta)) return false;
                m_lastRow += delta;
                if (i < count) op.moved.push_back(m_lastRow);
            }
            op.kind = Op::Move;
            op.position = m_lastRow;
            operations->push_back(std::move(op));
            continue;
        }
        switch (code) {
            case 1:
                op.kind = Op::Update;
                break;
            case 2:
                op.kind = Op::Append;
                break;
            case 4:
                op.kind = Op::Delete;
                break;
            case 8:
                op.kind = Op::Insert;
                break;
            default:
                *error = "unknown operation " + std::to_string(code);
                return false;
        }
        if (p >= end) return false;
        int32_t index = *p++;
        uint32_t count = 0, n = 0;
        if (!ReadUInt(p, end, &count) || !ReadUInt(p, end, &n) || n > static_cast<size_t>(end - p))
            return false;
        auto it = m_lists.find(index);
        if (it == m_lists.end()) {
            *error = "operation on an undeclared field list " + std::to_string(index);
            return false;
        }
        List& list = it->second;
        // Every row takes at least its change bitmap: more rows than bytes is a lie.
        if (count == 0 || count > kMaxRowsPerOperation || count > n || list.fields.empty()) return false;
        // Charged before the rows are allocated, so a few bytes of input can't ask for a huge
        // buffer. The product is taken in 64 bits. The sum runs over all operations of the commit.
        m_decoded += static_cast<uint64_t>(list.des.record_size) * count;
        if (m_decoded > kMaxDecodedBytes) {
            *error = "upload too large";
            return false;
        }
        list.des.fields = list.fields.data();
        const size_t r = static_cast<size_t>(list.des.record_size);
        std::vector<uint8_t> rows(r * count, 0);
        int decoded = 0;
        // Null until the list has decoded its first row: that row then has no base to differ from.
        const uint8_t* previous = list.previous.size() == r ? list.previous.data() : nullptr;
        int used = tables::DeCompressRowsByInc(&list.des, rows.data(), &decoded, static_cast<int>(count), p,
                                               n, previous, kRowCodecOptions);
        // Fewer rows than announced is a failure too; those that did decode own value buffers,
        // which are released here.
        if (used < 0 || decoded != static_cast<int>(count)) {
            if (used >= 0 && list.des.has_vfields)
                tables::ReleaseOnlyVFieldsRecords(rows.data(), static_cast<uint32_t>(decoded), &list.des);
            *error = "rows do not decode";
            return false;
        }
        // Advances by the declared length, not by what the decoder used: an insert's position is
        // read from there.
        p += n;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* rec = rows.data() + i * r;
            UserTables::Row row;
            for (const auto& f : list.fields) {
                row.push_back(CellValue(rec, f));
                // record_size counts only the slot of a variable-length value, so the text itself
                // is added here and the limit checked again below.
                if (const auto* text = std::get_if<std::string>(&row.back())) m_decoded += text->size();
            }
            op.rows.push_back(std::move(row));
        }
        if (m_decoded > kMaxDecodedBytes) {
            // No row is kept on this path, so the buffers of all count rows go, and those of the
            // old base too.
            if (list.des.has_vfields) tables::ReleaseOnlyVFieldsRecords(rows.data(), count, &list.des);
            list.dropPrevious();
            *error = "upload too large";
            return false;
        }
        for (const auto& f : list.fields)
            op.fields.push_back({f.name, f.type, f.type_param, f.width, f.format});
        // The last row stays the base of the next, with its values' buffers; the others' go.
        list.dropPrevious();
        // A plain byte copy: the pointers in the last record now belong to previous, which is why
        // only the first count - 1 rows are released below. The old base must be dropped before
        // this overwrites it, but not before the decoding that reads it. With count 3, rows 0 and
        // 1 are released and row 2 is kept.
        list.previous.assign(rows.end() - static_cast<long>(r), rows.end());
        if (list.des.has_vfields) tables::ReleaseOnlyVFieldsRecords(rows.data(), count - 1, &list.des);
        if (code == 8 && !ReadInt(p, end, &op.position)) return false;
        operations->push_back(std::move(op));
    }
    return true;
}

}  // namespace dataserver
