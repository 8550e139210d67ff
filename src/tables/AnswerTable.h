// A table as a server holds it before it is sent: fields laid out exactly as the query client lays out
// the metadata it receives, data rows and fixed rows as plain records, descriptor values, binary values
// and the window and key texts of the answer head. Variable-length cells own their bytes (len + 1,
// NUL-terminated), so copies are deep.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tables/AnswerFormat.h"
#include "tables/CacheRecords.h"
#include "tables/TableRecords.h"

namespace tables {

struct AnswerField {
    std::string name;
    int32_t type = kFieldInt32;  // type code; descriptor fields get kDescriptorFieldBit added by the table
    int32_t width = 4;           // variable-length types need 16 (a VFieldDef)
    bool flagged = false;        // the field owns a flag byte
    int32_t format = 0;          // bits 0-3: default precision code
    int32_t type_param = 0;
    uint8_t display = 0;  // with a flag byte: 1 rise/fall arrow, 2 text coloured by rise and fall
};

// One value list (a value series on the wire).
struct AnswerDscValues {
    int32_t type = kFieldInt32;  // its low byte travels
    uint32_t width = 4;
    uint32_t count = 0;
    std::vector<uint8_t> values;  // count * width bytes
    int32_t date = 0;             // travels as the series' first extra count
    uint32_t attr = 0;            // travels as the series' second extra count
};

class AnswerTable {
  public:
    AnswerTable(std::string name, int32_t table_kind, std::vector<AnswerField> fields,
                std::vector<AnswerField> descriptor_fields = {});
    AnswerTable(const AnswerTable& other);
    AnswerTable& operator=(const AnswerTable& other);
    AnswerTable(AnswerTable&& other) noexcept;
    AnswerTable& operator=(AnswerTable&& other) noexcept;
    ~AnswerTable();

    const std::string& name() const { return name_; }
    int32_t table_kind() const { return table_kind_; }
    // Record fields (field_num of them) followed by the descriptor fields in `fields`.
    const RecordDesInfo& des() const { return des_; }
    int record_size() const { return des_.record_size; }
    int field_count() const { return des_.field_num; }
    int descriptor_count() const { return static_cast<int>(fields_.size()) - des_.field_num; }
    const std::vector<TableFieldBaseInfo>& all_fields() const { return fields_; }
    const TableFieldBaseInfo& field(int i) const { return fields_[static_cast<size_t>(i)]; }
    // Index of the record field with that name, or -1.
    int FindField(std::string_view name) const;

    uint32_t row_count() const { return row_count_; }
    const uint8_t* rows() const { return rows_.data(); }
    uint8_t* row(uint32_t i) { return rows_.data() + static_cast<size_t>(i) * record_size(); }
    const uint8_t* row(uint32_t i) const { return rows_.data() + static_cast<size_t>(i) * record_size(); }
    uint8_t* AddRow();  // a zeroed row at the end
    uint8_t* AddRows(uint32_t count);  // `count` zeroed rows at the end, the first of them returned
    uint8_t* InsertRow(uint32_t at);
    void EraseRows(uint32_t first, uint32_t count);
    void ClearRows() { EraseRows(0, row_count_); }

    uint32_t fixed_count() const { return fixed_count_; }
    const uint8_t* fixed_rows() const { return fixed_.data(); }
    uint8_t* fixed_row(uint32_t i) { return fixed_.data() + static_cast<size_t>(i) * record_size(); }
    const uint8_t* fixed_row(uint32_t i) const {
        return fixed_.data() + static_cast<size_t>(i) * record_size();
    }
    uint8_t* AddFixedRow();
    void ClearFixedRows();

    // Cells of a record of this table. Integers, dates, times and prices are stored in the field's
    // width; floats and doubles as their bit patterns; texts of types 82 and 83 cut to the width; other
    // variable-length values as an owned copy.
    void SetInt(uint8_t* record, int field, int64_t value) const;
    void SetDouble(uint8_t* record, int field, double value) const;
    void SetText(uint8_t* record, int field, std::string_view text) const;
    void SetFlag(uint8_t* record, int field, uint8_t flag) const;
    int64_t GetInt(const uint8_t* record, int field) const;
    std::string GetText(const uint8_t* record, int field) const;
    uint8_t GetFlag(const uint8_t* record, int field) const;

    // Descriptor values: one list of value lists per descriptor field.
    std::vector<std::vector<AnswerDscValues>> descriptors;
    // Binary values by key (pictures, style contents).
    std::map<int64_t, std::string> binaries;
    // Window of the whole result the rows stand for: rows are numbered from begin_row; the last row is
    // begin_row + fixed_count + row_count - 1. total_records < 0 means the window's size.
    int64_t begin_row = 1;
    int64_t total_records = -1;
    uint32_t content_type = 0;
    std::string fixed_key_path;
    std::string fixed_key;
    std::string previous_key;
    std::string next_key;
    bool key_fixed = false;
    int32_t data_ver = 0;
    // Date table of a series split by day (travels only while data_ver stays unchanged): the days of the
    // fixed rows, then the current day of the data rows; first_row is the day's first row in the series.
    std::vector<DateInfo> dates;
    int64_t total_cols = 0;
    int64_t begin_col = 0;
    int64_t end_col = 0;

  private:
    void ReleaseValues();
    void CopyRowsFrom(const AnswerTable& other);

    std::string name_;
    int32_t table_kind_;
    std::vector<TableFieldBaseInfo> fields_;
    RecordDesInfo des_{};
    std::vector<uint8_t> rows_;
    uint32_t row_count_ = 0;
    std::vector<uint8_t> fixed_;
    uint32_t fixed_count_ = 0;
};

// Lays fields out as the metadata decoder does: offsets by width in order, one flag byte per flagged
// record field after the data, descriptor fields (from the first whose type has kDescriptorFieldBit)
// after the record fields without flag bytes. Fills `des` (fields points into the vector) and returns
// the number of descriptor fields.
int LayoutAnswerFields(std::vector<TableFieldBaseInfo>* fields, RecordDesInfo* des);

}  // namespace tables
