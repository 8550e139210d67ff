/*
 * Keeps the client side of one query: its statement text, row range, cache binding and the last
 * answer, with accessors for the fields, records and descriptor data of that answer. Several
 * accessors branch on model_type_: column tables use their own descriptor list and
 * window_records_, while row tables use des_info_ and two record buffers, one for fixed rows and
 * one for data rows. ResetSql renews the request and its binding, ReleaseAnswer frees the answer
 * alone, and Clear, which the destructor runs, drops the statement as well. The range parsers turn
 * a statement's range clause into begin, end and kind.
 */
#include "tables/CSqlEngineClientImp.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tables/ColFieldInfo.h"
#include "zsql/codec.h"
#include "zsql/node.h"
#include "zsql/splitter.h"

namespace tables {

namespace {

bool g_optimize_log = false;

// Names compare as if every letter a to z were upper case, over at most 128 bytes.
bool SameNameCSqlEngineClientImp(const char* a, const char* b) {
    // A null on either side is no match, so lookups with a null name find nothing.
    return a && b && zsql::StrNICmp(a, b, 128) == 0;
}

// Leading blanks, an optional sign, digits up to the first other character; 0 without digits.
int32_t ToInt(const std::string& text) {
    const char* p = text.c_str();
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Once past the limit, v is held at 2147483648, so the next step cannot overflow 64 bits
        // however many digits follow. "3000000000" ends as 2147483647, and "-3000000000" as
        // -2147483648.
        if (v > INT32_MAX) v = int64_t{INT32_MAX} + 1;  // saturate instead of overflowing
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t Clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

}  // namespace

void OpenSqlEngineOptimizeLog(bool on) {
    g_optimize_log = on;
}
bool SqlEngineOptimizeLogIsOn() {
    return g_optimize_log;
}

void ParseRangeText(const char* text, RangeInfo* range) {
    if (!text || !*text) {
        *range = RangeInfo{0, 0, kRangeNone};
        return;
    }
    std::string s = text;
    HalvexClient::Trim(s);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static const std::string kDateRange = "row start with _date = ";
    if (s.compare(0, kDateRange.size(), kDateRange) != 0) {
        // The kind is set before the shape is checked, so a text of another shape changes the kind
        // and keeps begin and end.
        range->kind = kRangeRows;
        auto pieces = HalvexClient::Split(s, " ");
        // "row 0 to 99" gives begin 0 and end 99; the third word is not looked at. "top 50" gives
        // begin 50 and end -1.
        if (pieces.size() == 4 && pieces[0] == "row") {
            range->begin = ToInt(pieces[1]);
            range->end = ToInt(pieces[3]);
        } else if (pieces.size() == 2 && pieces[0] == "top") {
            range->begin = ToInt(pieces[1]);
            range->end = -1;
        }
        return;
    }
    // The quoted value after the prefix, without its quotes.
    if (s.size() < kDateRange.size() + 2) return;
    // The prefix is 23 characters long. With '2024-01-15' in quotes after it the text has 35, so
    // this takes 35 - 23 - 2 = 10 characters from index 24, which is the bare date.
    std::string value = s.substr(kDateRange.size() + 1, s.size() - kDateRange.size() - 2);
    auto pieces = HalvexClient::Split(value, " ");
    if (pieces.size() == 1) {
        // A date becomes one number that sorts like the date: 2024-01-15 gives 2024 * 10000 + 1 *
        // 100 + 15 = 20240115. Without exactly three parts the previous range stays.
        auto parts = HalvexClient::Split(pieces[0], "-");
        if (parts.size() != 3) return;
        *range = RangeInfo{
            Clamp32(int64_t{ToInt(parts[0])} * 10000 + int64_t{ToInt(parts[1])} * 100 + ToInt(parts[2])), -1,
            kRangeFromDate};
        return;
    }
    if (pieces.size() == 2) {
        // Months and years count as fixed lengths, so "3 months" becomes 90 days back, whatever
        // the calendar says.
        static const struct {
            const char* unit;
            int days;
        } kUnits[] = {{"months", 30}, {"years", 365}, {"weeks", 7}, {"days", 1}};
        for (const auto& u : kUnits)
            if (pieces[1] == u.unit) {
                *range = RangeInfo{Clamp32(int64_t{ToInt(pieces[0])} * u.days), -1, kRangeDaysBack};
                return;
            }
    }
    // Any other value is malformed: the previous range stays.
}

// A limit_days option wins over the range clause: a value of 30 gives begin 30, end -1 and
// kRangeDaysBack. If the option has no literal value the range stays as it was. The range text
// belongs to this function and is freed on both paths.
void ParseQueryRange(zsql::splitter_s* statement, RangeInfo* range) {
    char* text = zsql::splitter_get_range(statement);
    zsql::splitter_node* item =
        zsql::splitter_find_option(statement, zsql::splitter_get_option(statement), "limit_days");
    if (item) {
        const char* value = zsql::node_literal_text(zsql::node_child_at(item, 1));
        if (value) *range = RangeInfo{ToInt(value), -1, kRangeDaysBack};
    } else {
        ParseRangeText(text, range);
    }
    free(text);
}

// ---------------------------------------------------------------------------------------------------

CSqlEngineClientImp::CSqlEngineClientImp() = default;

CSqlEngineClientImp::CSqlEngineClientImp(zsql::splitter_s* statement, const char* text, bool use_cache) {
    sql_text_ = text ? text : "";
    cache_request_pending_ = use_cache;
    key_fixed_ = false;
    if (use_cache) BindCache(statement);
}

CSqlEngineClientImp::~CSqlEngineClientImp() {
    Clear();
}

void CSqlEngineClientImp::NextReqID() {
    ++req_id_;
    // Zero is skipped when the counter wraps, so this method never hands it out.
    if (req_id_ == 0) req_id_ = 1;
}

// Takes a new request id even when the statement is the same. With the cache in use, a changed
// text or a missing binding leads to a new binding; the same text with a binding keeps it and only
// reads the range again.
void CSqlEngineClientImp::ResetSql(zsql::splitter_s* statement, const char* text, bool use_cache) {
    NextReqID();
    cache_request_pending_ = use_cache;
    if (!use_cache) {
        // A query that no longer uses the cache must not keep it counted as current. The text and the
        // range stay.
        DropCacheBinding();
        return;
    }
    const char* t = text ? text : "";
    if (sql_text_ != t || !cache_proxy_) {
        sql_text_ = t;
        DropCacheBinding();
        BindCache(statement);
        return;
    }
    ParseQueryRange(statement, &range_);
}

// Tells whether ResetSql with these arguments would leave the cache binding as it is. The test
// mirrors the one there: same text and already bound, or no cache wanted and neither bound nor
// pending.
bool CSqlEngineClientImp::KeepsBinding(const char* text, bool use_cache) const {
    if (!use_cache) return !cache_proxy_ && !cache_request_pending_;
    return cache_proxy_ && sql_text_ == (text ? text : "");
}

// `text` need not be terminated within its n bytes: "timeout" with n = 4 is stored as "time", and
// n of 0 or less stores an empty text. The merging group does not reuse a table whose client has
// this status.
void CSqlEngineClientImp::SetError(const char* text, int n) {
    size_t len = text ? strnlen(text, n > 0 ? static_cast<size_t>(n) : 0) : 0;
    error_info_.assign(text ? text : "", len);
    error_code_ = 0;
    update_status_ = kUpdateError;
}

void CSqlEngineClientImp::ReleaseColTables() {
    ReleaseColumns(&col_fields_);
}

// Records are released before des_info_.fields is freed, because their release reads the field
// descriptions. Pointers and counts are reset along the way, so a second call, such as Clear
// followed by the destructor, finds nothing left to free.
void CSqlEngineClientImp::ReleaseAnswer() {
    ReleaseRecords(last_buffer_, last_buffer_records_, &des_info_);
    last_buffer_ = nullptr;
    last_buffer_records_ = 0;
    // Only the fixed rows are counted here. Data rows that GetRecords copied in behind them share
    // values with last_buffer_, whose values were released above, and must not be released twice.
    ReleaseRecords(fixed_buffer_, fixed_buffer_records_, &des_info_);
    fixed_buffer_ = nullptr;
    fixed_buffer_records_ = 0;
    fixed_buffer_capacity_ = 0;
    free(des_info_.fields);
    des_info_ = RecordDesInfo{};
    free(old_des_info_.fields);
    old_des_info_ = RecordDesInfo{};
    table_kind_ = -1;
    initialized_ = false;
    data_ver_ = 0;
    window_records_ = 0;
    total_records_ = claimed_total_records_ = begin_row_ = end_row_ = 0;
    update_status_ = 0;
    content_type_ = 0;
    fixed_rows_ = 0;
    decode_flags_ = 0;
    total_cols_ = begin_col_ = end_col_ = 0;
    model_type_ = 0;
    inthash_free(pictures_, FreeBinaryEntry, nullptr);
    pictures_ = nullptr;
    error_info_.clear();
    free(field_map_);
    field_map_ = nullptr;
    // Runs before dsc_fields_num_ is zeroed, since each entry's contents must go before the array.
    for (int32_t i = 0; dsc_data_ && i < dsc_fields_num_; ++i) ReleaseDscData(&dsc_data_[i]);
    free(dsc_data_);
    dsc_data_ = nullptr;
    dsc_fields_num_ = 0;
    fixed_key_path_.clear();
    fixed_key_.clear();
    previous_key_.clear();
    next_key_.clear();
    ReleaseColTables();
    col_dsc_fields_.clear();
}

void CSqlEngineClientImp::Clear() {
    sql_text_.clear();
    cache_key_.clear();
    DropCacheBinding();
    cache_type_ = 0;
    ReleaseAnswer();
}

// ---------------------------------------------------------------------------------------------------
// Accessors

ColTableFieldInfo* CSqlEngineClientImp::GetColFieldInfos(int* count) {
    if (count) *count = static_cast<int>(col_fields_.size());
    return col_fields_.empty() ? nullptr : col_fields_.data();
}

ColTableFieldInfo* CSqlEngineClientImp::FindColFieldInfo(const char* name) {
    for (ColTableFieldInfo& info : col_fields_)
        if (SameNameCSqlEngineClientImp(info.name, name)) return &info;
    return nullptr;
}

ColTableFieldInfo* CSqlEngineClientImp::GetColFieldInfo(unsigned n) {
    return n < col_fields_.size() ? &col_fields_[n] : nullptr;
}

// The data stays owned by pictures_ and lasts until the answer is released. `length` is written
// only on success.
const uint8_t* CSqlEngineClientImp::GetStyleContent(int64_t key, int* length) {
    if (!pictures_) return nullptr;
    void* value = nullptr;
    if (inthash_get(pictures_, key, &value) != kIntHashOk || !value) return nullptr;
    auto* entry = static_cast<BinaryEntry*>(value);
    if (length) *length = static_cast<int>(entry->len);
    return entry->data;
}

// With fixed rows present, fixed and data rows are laid out in one buffer, fixed rows first, and
// the data rows are copied again at each call. Otherwise last_buffer_ is returned directly. A
// later call may replace the buffer, so do not keep the pointer.
uint8_t* CSqlEngineClientImp::GetRecords(int* count) {
    if (!des_info_.fields) return nullptr;
    const size_t size = static_cast<size_t>(des_info_.record_size);
    if (fixed_buffer_records_ && fixed_buffer_) {
        const uint32_t wanted = fixed_buffer_records_ + last_buffer_records_;
        if (fixed_buffer_capacity_ < wanted) {
            // Grows only, by doubling; keeps what the old buffer held.
            uint32_t capacity = 2 * (fixed_buffer_capacity_ + last_buffer_records_);
            // Capacity 4 with 4 fixed and 10 data rows needs 14 and gets 2 * (4 + 10) = 28.
            // Capacity 0 with 4 fixed and 1 data row would get only 2, so it is raised to the 5
            // needed.
            if (capacity < wanted) capacity = wanted;
            auto* grown = static_cast<uint8_t*>(calloc(capacity, size ? size : 1));
            if (!grown) return nullptr;
            uint32_t keep = fixed_buffer_capacity_ > fixed_buffer_records_ ? fixed_buffer_capacity_
                                                                           : fixed_buffer_records_;
            memcpy(grown, fixed_buffer_, keep * size);
            free(fixed_buffer_);
            fixed_buffer_ = grown;
            fixed_buffer_capacity_ = capacity;
        }
        // The data rows are a shallow copy: their values stay owned by last_buffer_.
        if (last_buffer_records_ && last_buffer_)
            memcpy(fixed_buffer_ + fixed_buffer_records_ * size, last_buffer_, last_buffer_records_ * size);
        if (count) *count = static_cast<int>(wanted);
        return fixed_buffer_;
    }
    if (count) *count = static_cast<int>(last_buffer_records_);
    return last_buffer_;
}

uint32_t CSqlEngineClientImp::GetRecordCount() {
    return model_type_ == kModelColumn ? window_records_ : fixed_buffer_records_ + last_buffer_records_;
}

void CSqlEngineClientImp::GetRowRange(int64_t* begin, int64_t* end) {
    if (begin) *begin = begin_row_;
    if (end) *end = end_row_;
}

const char* CSqlEngineClientImp::GetFixedKey(bool* key_fixed) {
    if (key_fixed) *key_fixed = key_fixed_;
    return fixed_key_.c_str();
}

// When there is no table, null is returned and `count` is left untouched, so callers should set it
// beforehand.
TableFieldBaseInfo* CSqlEngineClientImp::GetFields(int* count) {
    if (!des_info_.fields) return nullptr;
    if (count) *count = des_info_.field_num;
    return des_info_.fields;
}

TableFieldBaseInfo* CSqlEngineClientImp::GetDscFieldInfo() {
    // Descriptor fields sit behind the record fields in the same array: with field_num 5 the first
    // is at index 5.
    return des_info_.fields ? des_info_.fields + des_info_.field_num : nullptr;
}

TableFieldBaseInfo* CSqlEngineClientImp::GetDscFields(int* count) {
    if (model_type_ == kModelColumn) {
        if (col_dsc_fields_.empty()) return nullptr;
        if (count) *count = static_cast<int>(col_dsc_fields_.size());
        return col_dsc_fields_.data();
    }
    if (!des_info_.fields) return nullptr;
    if (count) *count = dsc_fields_num_;
    return GetDscFieldInfo();
}

int CSqlEngineClientImp::FindDscFieldIndex(const char* name) {
    if (model_type_ == kModelColumn) {
        if (col_dsc_fields_.empty()) return -1;
        for (size_t i = 0; i < col_dsc_fields_.size(); ++i)
            if (SameNameCSqlEngineClientImp(col_dsc_fields_[i].name, name)) return static_cast<int>(i);
    }
    if (!des_info_.fields) return -1;
    const TableFieldBaseInfo* fields = GetDscFieldInfo();
    for (int i = 0; i < dsc_fields_num_; ++i)
        if (SameNameCSqlEngineClientImp(fields[i].name, name)) return i;
    return -1;
}

DscData* CSqlEngineClientImp::GetDscDataAt(int index) {
    int limit = model_type_ == kModelColumn ? static_cast<int>(col_dsc_fields_.size()) : dsc_fields_num_;
    // The index must fit both the model's field list and dsc_data_, which has dsc_fields_num_
    // entries. An index of -1 from FindDscFieldIndex ends here as null, so GetDscDataByName needs
    // no check of its own.
    if (!dsc_data_ || index < 0 || index >= limit || index >= dsc_fields_num_) return nullptr;
    return &dsc_data_[index];
}

DscData* CSqlEngineClientImp::GetDscDataByName(const char* name) {
    return GetDscDataAt(FindDscFieldIndex(name));
}

// Null means that the changed rows are not known, while a non-null result with count 0 means that
// none changed; kNoRows exists to give that second case an address. `count` must not be null.
const uint32_t* CSqlEngineClientImp::GetChangedRows(int* count) {
    *count = 0;
    if (!changed_rows_known_ || update_status_ != kUpdateChanged) return nullptr;
    static const uint32_t kNoRows = 0;
    *count = static_cast<int>(changed_rows_.size());
    return changed_rows_.empty() ? &kNoRows : changed_rows_.data();
}

int64_t CSqlEngineClientImp::GetColRange(int64_t* begin, int64_t* end) {
    if (begin) *begin = begin_col_;
    if (end) *end = end_col_;
    return total_cols_;
}

}  // namespace tables
