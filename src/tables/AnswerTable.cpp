/*
 * Keeps a table in memory as packed records of equal size, rows in one byte buffer and fixed rows
 * in another. The constructor lays the fields out once, and the setters and getters then find each
 * value by its field's offset. A variable-length field holds only a reference to a separately
 * allocated value, so the table owns memory beyond its buffers: copying duplicates these values,
 * moving hands them over, and erasing or destroying releases them. The description points into the
 * table's own field list and has to be redirected whenever that list is copied or moved.
 */
#include "tables/AnswerTable.h"

#include <cstdlib>
#include <cstring>

#include "tables/MetaBlock.h"

namespace tables {

namespace {

TableFieldBaseInfo ToFieldInfo(const AnswerField& field, bool descriptor) {
    TableFieldBaseInfo f{};
    // A longer name is cut, and one that fills the array has no terminating zero, which is why
    // FindField measures names with strnlen.
    size_t n = field.name.size() < sizeof f.name ? field.name.size() : sizeof f.name;
    memcpy(f.name, field.name.data(), n);
    f.type = field.type | (descriptor ? kDescriptorFieldBit : 0);
    f.width = field.width;
    f.format = field.format;
    f.type_param = field.type_param;
    // Bit 0 is set for a flagged field even when `display` is zero, so the byte also serves as the
    // test for a flag. Descriptor fields get none.
    f.has_flag = field.flagged && !descriptor ? static_cast<uint8_t>(1 | field.display) : 0;
    return f;
}

}  // namespace

// Lays out the fields and returns the result of LayoutMetaFields. `des` then points into the
// vector, so the vector must not grow or go away while `des` is in use. `has_vfields` is set here
// from the first `field_num` fields; row copying later depends on it.
int LayoutAnswerFields(std::vector<TableFieldBaseInfo>* fields, RecordDesInfo* des) {
    *des = RecordDesInfo{};
    int dsc = LayoutMetaFields(fields->data(), static_cast<int32_t>(fields->size()), des);
    des->fields = fields->data();
    for (int i = 0; i < des->field_num; ++i)
        if (IsVarFieldType((*fields)[static_cast<size_t>(i)].type)) des->has_vfields = 1;
    return dsc;
}

AnswerTable::AnswerTable(std::string name, int32_t table_kind, std::vector<AnswerField> fields,
                         std::vector<AnswerField> descriptor_fields)
    : name_(std::move(name)), table_kind_(table_kind) {
    for (const AnswerField& f : fields) fields_.push_back(ToFieldInfo(f, false));
    // Descriptor fields follow the ordinary ones, and the layout runs only after the last
    // push_back, since growing the list would leave the description with a dead pointer.
    for (const AnswerField& f : descriptor_fields) fields_.push_back(ToFieldInfo(f, true));
    LayoutAnswerFields(&fields_, &des_);
    descriptors.resize(descriptor_fields.size());
}

AnswerTable::AnswerTable(const AnswerTable& other)
    : descriptors(other.descriptors),
      binaries(other.binaries),
      begin_row(other.begin_row),
      total_records(other.total_records),
      content_type(other.content_type),
      fixed_key_path(other.fixed_key_path),
      fixed_key(other.fixed_key),
      previous_key(other.previous_key),
      next_key(other.next_key),
      key_fixed(other.key_fixed),
      data_ver(other.data_ver),
      dates(other.dates),
      total_cols(other.total_cols),
      begin_col(other.begin_col),
      end_col(other.end_col),
      name_(other.name_),
      table_kind_(other.table_kind_),
      fields_(other.fields_),
      des_(other.des_) {
    // The copied description still points at the other table's fields. It is redirected before the
    // rows are copied, because CopyRowsFrom reads the fields through it.
    des_.fields = fields_.data();
    CopyRowsFrom(other);
}

AnswerTable& AnswerTable::operator=(const AnswerTable& other) {
    if (this == &other) return *this;
    // Builds the full copy first and moves it in afterwards, so if copying throws, this table is
    // unchanged.
    AnswerTable copy(other);
    *this = std::move(copy);
    return *this;
}

AnswerTable::AnswerTable(AnswerTable&& other) noexcept
    : descriptors(std::move(other.descriptors)),
      binaries(std::move(other.binaries)),
      begin_row(other.begin_row),
      total_records(other.total_records),
      content_type(other.content_type),
      fixed_key_path(std::move(other.fixed_key_path)),
      fixed_key(std::move(other.fixed_key)),
      previous_key(std::move(other.previous_key)),
      next_key(std::move(other.next_key)),
      key_fixed(other.key_fixed),
      data_ver(other.data_ver),
      dates(std::move(other.dates)),
      total_cols(other.total_cols),
      begin_col(other.begin_col),
      end_col(other.end_col),
      name_(std::move(other.name_)),
      table_kind_(other.table_kind_),
      fields_(std::move(other.fields_)),
      des_(other.des_),
      rows_(std::move(other.rows_)),
      row_count_(other.row_count_),
      fixed_(std::move(other.fixed_)),
      fixed_count_(other.fixed_count_) {
    des_.fields = fields_.data();
    // The variable-length values now belong to this table. With counts of zero the other's
    // destructor releases nothing, so no value is freed twice.
    other.row_count_ = other.fixed_count_ = 0;
    other.rows_.clear();
    other.fixed_.clear();
}

AnswerTable& AnswerTable::operator=(AnswerTable&& other) noexcept {
    if (this == &other) return *this;
    // Must run before anything is overwritten: releasing needs the old rows together with the old
    // description. The self-check above keeps a table from dropping its own rows here.
    ReleaseValues();
    descriptors = std::move(other.descriptors);
    binaries = std::move(other.binaries);
    begin_row = other.begin_row;
    total_records = other.total_records;
    content_type = other.content_type;
    fixed_key_path = std::move(other.fixed_key_path);
    fixed_key = std::move(other.fixed_key);
    previous_key = std::move(other.previous_key);
    next_key = std::move(other.next_key);
    key_fixed = other.key_fixed;
    data_ver = other.data_ver;
    dates = std::move(other.dates);
    total_cols = other.total_cols;
    begin_col = other.begin_col;
    end_col = other.end_col;
    name_ = std::move(other.name_);
    table_kind_ = other.table_kind_;
    fields_ = std::move(other.fields_);
    des_ = other.des_;
    des_.fields = fields_.data();
    rows_ = std::move(other.rows_);
    row_count_ = other.row_count_;
    fixed_ = std::move(other.fixed_);
    fixed_count_ = other.fixed_count_;
    other.row_count_ = other.fixed_count_ = 0;
    other.rows_.clear();
    other.fixed_.clear();
    return *this;
}

AnswerTable::~AnswerTable() {
    ReleaseValues();
}

// Frees the values that the records refer to, then drops the records. Clearing the buffers alone
// would leak those values, as the buffers hold plain bytes. Afterwards the table is empty and can
// be used again.
void AnswerTable::ReleaseValues() {
    if (row_count_) ReleaseOnlyVFieldsRecords(rows_.data(), row_count_, &des_);
    if (fixed_count_) ReleaseOnlyVFieldsRecords(fixed_.data(), fixed_count_, &des_);
    rows_.clear();
    fixed_.clear();
    row_count_ = fixed_count_ = 0;
}

// Replaces both buffers without releasing what they held, so it may only be called on a table
// without rows, as in the copy constructor. Records with variable-length fields are copied one by
// one, because copying their bytes would leave two tables owning the same values.
void AnswerTable::CopyRowsFrom(const AnswerTable& other) {
    const size_t size = static_cast<size_t>(record_size());
    // The new records start as zeros, so they hold no stray references when values are copied into
    // them.
    rows_.assign(other.rows_.size(), 0);
    fixed_.assign(other.fixed_.size(), 0);
    row_count_ = other.row_count_;
    fixed_count_ = other.fixed_count_;
    const bool deep = des_.has_vfields != 0;
    if (!deep) {
        // Plain records: the bytes are the values.
        if (!other.rows_.empty()) std::memcpy(rows_.data(), other.rows_.data(), rows_.size());
        if (!other.fixed_.empty()) std::memcpy(fixed_.data(), other.fixed_.data(), fixed_.size());
        return;
    }
    for (uint32_t i = 0; i < row_count_; ++i)
        CopyFromOldRecord(rows_.data() + i * size, other.rows_.data() + i * size, des_.fields, des_.field_num,
                          des_.record_size, false, deep, nullptr, nullptr);
    for (uint32_t i = 0; i < fixed_count_; ++i)
        CopyFromOldRecord(fixed_.data() + i * size, other.fixed_.data() + i * size, des_.fields,
                          des_.field_num, des_.record_size, false, deep, nullptr, nullptr);
}

// Exact match among the first `field_num` fields; the first hit wins, and -1 means there is none.
int AnswerTable::FindField(std::string_view name) const {
    for (int i = 0; i < des_.field_num; ++i)
        if (name == std::string_view(fields_[static_cast<size_t>(i)].name,
                                     strnlen(fields_[static_cast<size_t>(i)].name, sizeof fields_[0].name)))
            return i;
    return -1;
}

uint8_t* AnswerTable::AddRow() {
    return InsertRow(row_count_);
}

// Adds zeroed rows and returns the first of them: 3 more on a table of 5 return row 5. The buffer
// may move, so row pointers obtained earlier are no longer valid.
uint8_t* AnswerTable::AddRows(uint32_t count) {
    const size_t size = static_cast<size_t>(record_size());
    rows_.resize(rows_.size() + static_cast<size_t>(count) * size, 0);
    row_count_ += count;
    return row(row_count_ - count);
}

// A position past the end appends. Later rows shift as bytes, which is fine for variable-length
// fields, as their values lie elsewhere and stay put. Row pointers obtained before are no longer
// valid.
uint8_t* AnswerTable::InsertRow(uint32_t at) {
    if (at > row_count_) at = row_count_;
    const size_t size = static_cast<size_t>(record_size());
    rows_.insert(rows_.begin() + static_cast<ptrdiff_t>(at * size), size, 0);
    ++row_count_;
    return row(at);
}

void AnswerTable::EraseRows(uint32_t first, uint32_t count) {
    if (first >= row_count_) return;
    // Cuts the range to the rows that exist: with 10 rows, erasing 5 from row 8 erases 2.
    // Comparing by subtraction avoids an overflow of `first + count`.
    if (count > row_count_ - first) count = row_count_ - first;
    const size_t size = static_cast<size_t>(record_size());
    // Has to come before the erase, which would lose the references to the values.
    ReleaseOnlyVFieldsRecords(row(first), count, &des_);
    rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(first * size),
                rows_.begin() + static_cast<ptrdiff_t>((first + count) * size));
    row_count_ -= count;
}

uint8_t* AnswerTable::AddFixedRow() {
    fixed_.resize(fixed_.size() + static_cast<size_t>(record_size()), 0);
    ++fixed_count_;
    return fixed_row(fixed_count_ - 1);
}

void AnswerTable::ClearFixedRows() {
    if (fixed_count_) ReleaseOnlyVFieldsRecords(fixed_.data(), fixed_count_, &des_);
    fixed_.clear();
    fixed_count_ = 0;
}

// The setters change the record passed in and not the table, so it only needs this table's layout.
// Narrow fields keep the low bytes of the value.
void AnswerTable::SetInt(uint8_t* record, int field, int64_t value) const {
    const TableFieldBaseInfo& f = fields_[static_cast<size_t>(field)];
    StoreFieldBits(record + f.offset, static_cast<uint64_t>(value), f.width < 8 ? f.width : 8);
}

// Width 4 stores a float, 8 or more a double; any other width leaves the field as it was.
void AnswerTable::SetDouble(uint8_t* record, int field, double value) const {
    const TableFieldBaseInfo& f = fields_[static_cast<size_t>(field)];
    if (f.width == 4) {
        float v = static_cast<float>(value);
        memcpy(record + f.offset, &v, sizeof v);
    } else if (f.width >= 8) {
        memcpy(record + f.offset, &value, sizeof value);
    }
}

// Variable-length text replaces the old value with a malloc'd copy owned by the record. `text`
// must not point into the field's old value, which is released before the copy is made. Empty text
// or a failed allocation leaves the field empty.
void AnswerTable::SetText(uint8_t* record, int field, std::string_view text) const {
    const TableFieldBaseInfo& f = fields_[static_cast<size_t>(field)];
    uint8_t* at = record + f.offset;
    if (IsVarFieldType(f.type)) {
        VFieldDef v = LoadVField(at);
        VFieldRelease(&v);
        v = VFieldDef{};
        if (!text.empty()) {
            v.data = static_cast<uint8_t*>(malloc(text.size() + 1));
            if (v.data) {
                memcpy(v.data, text.data(), text.size());
                // A zero byte follows the text but is not counted in `len`.
                v.data[text.size()] = 0;
                v.len = static_cast<uint32_t>(text.size());
                v.tag = 1;
            }
        }
        StoreVField(at, v);
        return;
    }
    // Fixed-width text is filled up with zeros or cut at the width. Text that fills the field has
    // no terminator, so GetText limits its search to the width.
    memset(at, 0, static_cast<size_t>(f.width));
    memcpy(at, text.data(),
           text.size() < static_cast<size_t>(f.width) ? text.size() : static_cast<size_t>(f.width));
}

void AnswerTable::SetFlag(uint8_t* record, int field, uint8_t flag) const {
    const TableFieldBaseInfo& f = fields_[static_cast<size_t>(field)];
    // Fields without a flag have no byte in the record, so setting one is ignored, and reading it
    // gives 0.
    if (f.has_flag) record[f.flag_offset] = flag;
}

int64_t AnswerTable::GetInt(const uint8_t* record, int field) const {
    const TableFieldBaseInfo& f = fields_[static_cast<size_t>(field)];
    const int w = f.width < 8 ? f.width : 8;
    uint64_t bits = LoadFieldBits(record + f.offset, w);
    // Repeats the sign bit upwards: in a field of width 2, 0xFFFE reads as -2. Width 8 is left
    // out, since it needs no extension and a shift by 64 would be undefined.
    if (w > 0 && w < 8 && (bits >> (8 * w - 1)) & 1) bits |= ~uint64_t{0} << (8 * w);  // sign
    return static_cast<int64_t>(bits);
}

std::string AnswerTable::GetText(const uint8_t* record, int field) const {
    const TableFieldBaseInfo& f = fields_[static_cast<size_t>(field)];
    const uint8_t* at = record + f.offset;
    if (IsVarFieldType(f.type)) {
        VFieldDef v = LoadVField(at);
        return v.data ? std::string(reinterpret_cast<const char*>(v.data), v.len) : std::string();
    }
    const char* p = reinterpret_cast<const char*>(at);
    return std::string(p, strnlen(p, static_cast<size_t>(f.width)));
}

uint8_t AnswerTable::GetFlag(const uint8_t* record, int field) const {
    const TableFieldBaseInfo& f = fields_[static_cast<size_t>(field)];
    return f.has_flag ? record[f.flag_offset] : 0;
}

}  // namespace tables
