/*
 * Builds the formula editor's lists as fixed-width text tables from the key table, the example
 * formulas and the fields a caller passes. A ListBuilder lays out the columns first; each row is
 * then appended as a zeroed record and filled cell by cell, and the finished table is moved out.
 * The category and search lists differ only in the predicate they give to the shared numbering
 * routine. Cells are read back by the same offsets and widths.
 */
#include "formula/KeyLists.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "formula/HHExpressionsKey.h"
#include "formula/HHFormulaInterface.h"

namespace formula {

namespace {

constexpr const char* kAllFunctions = "全部函数";

// A table of the given columns (name, width), laid out one after the other.
class ListBuilder {
  public:
    // With widths 6, 20 and 80 the columns start at 0, 6 and 26, the data size is 106 and a record
    // takes 107 bytes.
    ListBuilder(std::initializer_list<std::pair<const char*, int32_t>> columns) {
        int32_t offset = 0;
        for (const auto& [name, width] : columns) {
            m_table.fields.push_back(HHKeyListColumn{name, 82, offset, width});
            offset += width;
        }
        m_table.nTbDataSize = offset;
        m_table.nTbRecordSize = offset + 1;
    }

    // A new row; its cells are set with Set.
    void AddRow(uint8_t flag = 0) {
        // The new bytes must be zero: Set copies no terminator, so a shorter text ends at the
        // zeros already there and an unset cell reads as empty.
        m_table.data.resize(m_table.data.size() + static_cast<size_t>(m_table.nTbRecordSize), 0);
        m_table.flags.push_back(flag);
        ++m_table.nTbRows;
    }

    // Copies at most the column's width, cut at a character boundary so that no UTF-8 character is
    // left half; a text that fills the column has no terminator.
    void Set(int column, const char* text) {
        if (text == nullptr || m_table.nTbRows == 0) return;
        const HHKeyListColumn& field = m_table.fields[static_cast<size_t>(column)];
        size_t n = strnlen(text, static_cast<size_t>(field.nWidth) + 1);
        if (n > static_cast<size_t>(field.nWidth)) {
            // text[n] is the first byte dropped; while it is a continuation byte, the cut moves
            // back. Six three-byte characters in a width of 16 start at n = 16, inside the sixth,
            // and end at 15, so five are kept.
            n = static_cast<size_t>(field.nWidth);
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        }
        size_t row = static_cast<size_t>(m_table.nTbRows - 1) * static_cast<size_t>(m_table.nTbRecordSize);
        std::memcpy(m_table.data.data() + row + static_cast<size_t>(field.nOffset), text, n);
    }

    HHKeyListTable Finish() {
        m_table.nTbTotalRows = m_table.nTbRows;
        return std::move(m_table);
    }

  private:
    HHKeyListTable m_table;
};

bool ContainsNoCase(const char* text, const char* part) {
    if (text == nullptr || part == nullptr) return false;
    size_t n = std::strlen(part);
    for (const char* p = text; *p != 0; ++p) {
        if (strncasecmp(p, part, n) == 0) return true;
    }
    // Reached with an empty part only when the text is empty too, as any other text matches at its
    // first character.
    return n == 0;
}

// Numbered rows of the keys a predicate picks.
HHKeyListTable NumberedKeys(const std::function<bool(const HHExpressionsKey&)>& wanted) {
    ListBuilder list({{"序号", 6}, {"Key", 20}, {"说明", 80}});
    int count = 0;
    const HHExpressionsKey* keys = GetKeyTable(&count);
    long number = 0;
    for (int i = 0; i < count; ++i) {
        if (!wanted(keys[i])) continue;
        list.AddRow();
        // The number counts the picked keys, not their place in the table, so a filtered list
        // still runs 1, 2, 3.
        list.Set(0, std::to_string(++number).c_str());
        list.Set(1, keys[i].strName.GetBuffer());
        list.Set(2, keys[i].strMeaning.GetBuffer());
    }
    return list.Finish();
}

}  // namespace

std::string HHKeyListTable::Text(int row, int column) const {
    if (row < 0 || row >= nTbRows || column < 0 || column >= static_cast<int>(fields.size())) return {};
    const HHKeyListColumn& field = fields[static_cast<size_t>(column)];
    const char* cell = reinterpret_cast<const char*>(data.data()) + static_cast<size_t>(row) * nTbRecordSize +
                       field.nOffset;
    // A text that fills its column has no terminator and would run on into the next cell without
    // the width limit.
    return std::string(cell, strnlen(cell, static_cast<size_t>(field.nWidth)));
}

HHKeyListTable KeyListExamples() {
    ListBuilder list({{"指标名称", 16}, {"FORMULA", 2048}});
    int count = 0;
    const FormulaExample* examples = HHFormulaInterface::getExamples(&count);
    for (int i = 0; i < count; ++i) {
        list.AddRow();
        list.Set(0, examples[i].name);
        list.Set(1, examples[i].formula);
    }
    return list.Finish();
}

HHKeyListTable KeyListWithFields(const connection::DBTableField* fields, int count) {
    ListBuilder list({{"分类", 16}, {"函数", 16}, {"EXAMPLE", 2048}});
    std::string previous;
    bool first = true;
    auto row = [&](const char* category, const char* name, const char* remark) {
        // Without `first`, the empty `previous` would put a separator above the very first row.
        if (!first && previous != category) {
            list.AddRow(kKeyListSeparatorFlags);
            list.Set(0, "--------");
        }
        first = false;
        previous = category;
        list.AddRow();
        list.Set(0, category);
        list.Set(1, name);
        list.Set(2, remark);
    };
    for (int i = 0; fields != nullptr && i < count; ++i) {
        std::string name(fields[i].name, strnlen(fields[i].name, sizeof fields[i].name));
        row("数据", name.c_str(), name.c_str());
    }
    int keyCount = 0;
    const HHExpressionsKey* keys = GetKeyTable(&keyCount);
    for (int i = 0; i < keyCount; ++i)
        row(keys[i].strCategory.GetBuffer(), keys[i].strName.GetBuffer(), keys[i].strRemark.GetBuffer());
    return list.Finish();
}

HHKeyListTable KeyListLabels() {
    ListBuilder list({{"分类", 20}});
    list.AddRow();
    list.Set(0, kAllFunctions);
    int count = 0;
    const HHExpressionsKey* keys = GetKeyTable(&count);
    for (int i = 0; i < count; ++i) {
        // Only neighbours are compared: keys in the categories A, A, B, A give the labels A, B, A.
        if (i > 0 && keys[i].strCategory == keys[i - 1].strCategory.GetBuffer()) continue;
        list.AddRow();
        list.Set(0, keys[i].strCategory.GetBuffer());
    }
    return list.Finish();
}

HHKeyListTable KeyListOfCategory(const char* category) {
    // The predicate tests `all` first, so a null category never reaches the comparison.
    bool all = category == nullptr || std::strcmp(category, kAllFunctions) == 0;
    return NumberedKeys([&](const HHExpressionsKey& key) { return all || key.strCategory == category; });
}

HHKeyListTable KeyListSearch(const char* text) {
    if (text == nullptr) text = "";
    return NumberedKeys([&](const HHExpressionsKey& key) {
        return ContainsNoCase(key.strName.GetBuffer(), text) || ContainsNoCase(key.strMeaning.GetBuffer(), text);
    });
}

}  // namespace formula
