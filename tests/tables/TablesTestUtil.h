// Builds record descriptions for tests: fields laid out in order, flag bytes in a trailing area.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tables/TableRecords.h"

struct FieldSpec {
    int32_t type;
    int32_t width;
    bool flagged = false;
    int32_t format = 0;
    int32_t type_param = 0;
};

class TableLayout {
  public:
    // Places fields back to back without alignment padding, then one byte per flagged field. Specs
    // {37, 4, true}, {113, 16}, {text, 8} give offsets 0, 4 and 20, a flag at 28 and a record size
    // of 29.
    explicit TableLayout(const std::vector<FieldSpec>& specs) {
        int offset = 0;
        int flags = 0;
        for (const FieldSpec& s : specs) {
            tables::TableFieldBaseInfo f{};
            snprintf(f.name, sizeof f.name, "f%zu", fields_.size());
            f.type = s.type;
            f.width = s.width;
            f.offset = offset;
            f.format = s.format;
            f.type_param = s.type_param;
            f.has_flag = s.flagged;
            offset += s.width;
            if (s.flagged) ++flags;
            fields_.push_back(f);
        }
        int flag_at = offset;
        // Needs a second pass, because the flag area starts where the last field ends, known once
        // all widths are summed.
        for (tables::TableFieldBaseInfo& f : fields_)
            if (f.has_flag) f.flag_offset = static_cast<uint32_t>(flag_at++);
        // Taken after the last push_back, which could move the vector's storage and leave this
        // pointer dangling.
        des_.fields = fields_.data();
        des_.field_num = static_cast<int32_t>(fields_.size());
        des_.flag_offset = offset;
        des_.flag_size = flags;
        des_.record_size = offset + flags;
        for (const tables::TableFieldBaseInfo& f : fields_)
            if (tables::IsVarFieldType(f.type)) des_.has_vfields = 1;
    }
    // A copy would get its own fields_ while its des_.fields still pointed into the source's
    // vector.
    TableLayout(const TableLayout&) = delete;

    const tables::RecordDesInfo* des() const { return &des_; }
    const tables::TableFieldBaseInfo& field(int i) const { return fields_[i]; }
    int size() const { return des_.record_size; }
    std::vector<uint8_t> Record() const { return std::vector<uint8_t>(static_cast<size_t>(size()), 0); }

    // Goes through memcpy because a field's offset may not be aligned for T. The size of T, not
    // the field width, decides how many bytes are written, so the two must match.
    template <typename T>
    void Set(std::vector<uint8_t>& r, int i, T v) const {
        memcpy(r.data() + fields_[i].offset, &v, sizeof v);
    }
    template <typename T>
    T Get(const std::vector<uint8_t>& r, int i) const {
        T v{};
        memcpy(&v, r.data() + fields_[i].offset, sizeof v);
        return v;
    }
    // The string must fit the field's width; the rest of the field is left zero.
    void SetText(std::vector<uint8_t>& r, int i, const std::string& s) const {
        memset(r.data() + fields_[i].offset, 0, fields_[i].width);
        memcpy(r.data() + fields_[i].offset, s.data(), s.size());
    }
    std::string Text(const std::vector<uint8_t>& r, int i) const {
        const char* p = reinterpret_cast<const char*>(r.data() + fields_[i].offset);
        // A text that fills the field has no terminator, so the width bounds the search.
        return std::string(p, strnlen(p, fields_[i].width));
    }
    // Meant for flagged fields: the others keep flag_offset 0, which is the first byte of the
    // first field.
    uint8_t& Flag(std::vector<uint8_t>& r, int i) const { return r[fields_[i].flag_offset]; }
    tables::VFieldDef VField(const std::vector<uint8_t>& r, int i) const {
        return tables::LoadVField(r.data() + fields_[i].offset);
    }
    void SetVField(std::vector<uint8_t>& r, int i, const tables::VFieldDef& v) const {
        tables::StoreVField(r.data() + fields_[i].offset, v);
    }

  private:
    std::vector<tables::TableFieldBaseInfo> fields_;
    tables::RecordDesInfo des_{};
};

// Bytes {0x0A, 0xFF} give "0A FF"; a count of 0 gives an empty string.
inline std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
