#pragma once
// The result of one market query: its field descriptions in the table-record terms of the query
// client (type code, width, default precision) and its rows of values, or the reason it could not run.
// toRecords() lays the rows out as fixed-size records with a flag byte per field, ready for the
// answer encoder.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tables/QueryErrorCode.h"
#include "tables/TableRecords.h"

namespace dataserver {

// Empty, integer (dates, times, counts), real (prices, amounts) or text.
using MarketValue = std::variant<std::monostate, int64_t, double, std::string>;

// Field type flags: the row's key, and a tree's node key.
constexpr int32_t kKeyRole = 0x01 << 16;
constexpr int32_t kTreeKeyRole = 0x20 << 16;

// A price not known yet (zero or less) goes out as an empty value.
inline MarketValue priceOrEmpty(double v) { return v > 0 ? MarketValue(v) : MarketValue(); }

// A text as a quoted ZSQL literal.
inline std::string inQuotes(std::string_view s) { return "'" + std::string(s) + "'"; }

struct MarketField {
    std::string name;
    int32_t type = tables::kFieldInt32;  // TableFieldType
    int32_t width = 4;           // bytes in the record
    int32_t precision = 0;       // default precision code: n - 1 decimals, 0 none
    int32_t type_param = 0;      // thumbnails: point type | point width << 16
    uint8_t display = 0;         // kFieldRiseFall: clients colour its text and arrow by the cell marks
};

// Field makers of the served tables.
inline MarketField text(const char* name, int width, int32_t role = 0) {
    return {name, tables::kFieldText | role, width, 0};
}
inline MarketField real(const char* name) { return {name, tables::kFieldDouble, 8, 3}; }

// Display flags a field description carries along with its flag byte.
constexpr uint8_t kFieldRiseFall = 0x02;
// A cell's rise/fall marks in its flag byte: text colour (1 rising, 2 falling) and arrow (4, 8).
constexpr uint8_t kMarkRising = 0x01 | 0x04;
constexpr uint8_t kMarkFalling = 0x02 | 0x08;
// The marks of a price against its reference (the previous close); none when either is missing.
inline uint8_t RiseFallMarks(double value, double reference) {
    if (!(value > 0) || !(reference > 0) || value == reference) return 0;
    return value > reference ? kMarkRising : kMarkFalling;
}

// Price cells (type 18) carry the price times 10^8 as a 64-bit integer.
constexpr double kPriceScale = 1e8;

// Records of a result: every field owns a flag byte (empty cells are flagged empty).
struct MarketRecords {
    std::vector<tables::TableFieldBaseInfo> fields;
    tables::RecordDesInfo des{};  // des.fields points into `fields`
    std::vector<uint8_t> rows;
    uint32_t count = 0;

    MarketRecords() = default;
    MarketRecords(const MarketRecords& other) { *this = other; }
    MarketRecords& operator=(const MarketRecords& other) {
        fields = other.fields;
        des = other.des;
        des.fields = fields.data();
        rows = other.rows;
        count = other.count;
        return *this;
    }
    const uint8_t* row(uint32_t i) const { return rows.data() + static_cast<size_t>(i) * des.record_size; }
};

// A value as text (numbers as the shortest exact form), "" when empty.
std::string ValueText(const MarketValue& v);
// Writes one value into its field of a record (data and flag byte) as toRecords() lays records out.
// `marks` are the cell's rise/fall marks; an empty cell carries none.
void EncodeMarketCell(uint8_t* record, const tables::TableFieldBaseInfo& field, int32_t precision,
                      const MarketValue& v, uint8_t marks = 0);

struct MarketResult {
    bool ok = false;
    std::string error;  // why it could not run
    int32_t code = 0;   // and its QueryErrorCode
    std::string table;  // "md.quote", "md.quote/day", ...
    std::vector<MarketField> fields;
    std::vector<std::vector<MarketValue>> rows;
    std::vector<std::vector<uint8_t>> marks;  // per row and field the rise/fall marks; may be short
    std::vector<std::string> rowKeys;  // what identifies each row (its code, date and time, ...)
    std::vector<std::vector<MarketValue>> fixedRows;  // sent before the window (a located tree node)
    std::vector<std::vector<uint8_t>> fixedMarks;
    int64_t totalRows = 0;             // rows before the row window
    int64_t beginRow = 1;              // 1-based number of rows[0] among them
    bool live = false;                 // its values follow the simulator
    int32_t contentType = 0;           // 3: a hierarchy tree (SHOW HIERARCHY)
    // A security page pages through a list: the neighbours of the FIXED security as "code|type", empty
    // at either end of the list.
    std::string previousKey;
    std::string nextKey;

    static MarketResult failure(std::string why, int32_t code = tables::kQueryErrorCannotRun) {
        MarketResult r;
        r.error = std::move(why);
        r.code = code;
        return r;
    }
    int fieldIndex(std::string_view name) const;  // letter case ignored; -1 when absent
    // The cell as text (numbers as the shortest exact form), "" when empty or absent.
    std::string text(size_t row, std::string_view field) const;
    uint8_t mark(size_t row, size_t field) const {
        return row < marks.size() && field < marks[row].size() ? marks[row][field] : 0;
    }
    MarketRecords toRecords() const;
};

}  // namespace dataserver
