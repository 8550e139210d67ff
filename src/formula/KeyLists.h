#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formula/originalData.h"

namespace formula {

// One text column of a key list.
struct HHKeyListColumn {
    std::string name;
    int32_t nType = 82;  // text
    int32_t nOffset = 0;
    int32_t nWidth = 0;
};

// A key list of the formula editor: fixed-width text rows, one flag byte per row, laid out as the
// list widgets read a received table (first row 1; rows and total rows the rows written).
struct HHKeyListTable {
    std::vector<HHKeyListColumn> fields;
    int32_t nTbDataSize = 0;    // the columns' widths
    int32_t nTbRecordSize = 0;  // one byte more
    int32_t nFirstRow = 1;
    int32_t nTbRows = 0;
    int32_t nTbTotalRows = 0;
    std::vector<uint8_t> data;   // nTbRows records
    std::vector<uint8_t> flags;  // one per row

    // The text of a cell: up to its terminator or the column's width.
    std::string Text(int row, int column) const;
};

// Flag bits of a separator row.
constexpr uint8_t kKeyListSeparatorFlags = 0x01 | 0x04 | 0x10;

// The example formulas: name, formula.
HHKeyListTable KeyListExamples();
// One row per given field (category "数据"), then every key (category, name, remark) with a
// "--------" row before each change of category.
HHKeyListTable KeyListWithFields(const connection::DBTableField* fields, int count);
// "全部函数", then each category once per run of equal titles.
HHKeyListTable KeyListLabels();
// The keys of a category (all for null or "全部函数"): number from 1, name, meaning.
HHKeyListTable KeyListOfCategory(const char* category);
// The keys whose name or meaning holds the text, ASCII case ignored.
HHKeyListTable KeyListSearch(const char* text);

}  // namespace formula
