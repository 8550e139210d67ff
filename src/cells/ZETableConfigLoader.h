// The table template loader: reads a table element (its attributes and either templates chosen by type
// or plain rows) into a normalised grid of cell attribute maps, the ranges spans create, and a size
// rule per row and column.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/XMLElement.h"
#include "platform/object/Object.h"

namespace cells {

class XTableView;

// An inclusive rectangle of grid cells.
class ZECellRange : public platform::Object {
    HX_OBJECT(platform::Object)

    ZECellRange() = default;
    ZECellRange(int64_t r0, int64_t c0, int64_t r1, int64_t c1)
        : rowBegin(r0), colBegin(c0), rowEnd(r1), colEnd(c1) {}
    int64_t rowBegin = 0, colBegin = 0, rowEnd = 0, colEnd = 0;
    bool isSingle() const { return rowBegin == rowEnd && colBegin == colEnd; }
    bool contains(int64_t r, int64_t c) const {
        return r >= rowBegin && r <= rowEnd && c >= colBegin && c <= colEnd;
    }
    bool startsAt(int64_t r, int64_t c) const { return r == rowBegin && c == colBegin; }
};

// The attribute map of one template cell; the element text is under "_nodevalue_".
using ZECellAttrs = std::map<std::string, std::string>;

// Page-text readers shared by the loader and the table: the leading decimal number (0 when none), and
// the Boolean that starts with Y, y, T, t or a digit 1 to 9 after blanks, a sign and zeros.
int64_t readInteger(std::string_view text);
double readNumber(std::string_view text);
bool readBool(std::string_view text);

class ZETableConfigLoader : public platform::Object {
    HX_OBJECT(platform::Object)

    ZETableConfigLoader() = default;
    explicit ZETableConfigLoader(const std::shared_ptr<XTableView>& table) : tableview(table) {}

    uint8_t fitmode = 0;
    int64_t fontsize = 14;
    int64_t rowheight = 0, colwidth = 0;
    uint8_t alignhor = 0, alignver = 0;
    float linewidth = 0;
    double borderwidth = 0;
    std::optional<std::string> strbordercolor, strbackcolor;
    bool allowselect = false;
    std::weak_ptr<XTableView> tableview;
    std::vector<std::shared_ptr<ZECellRange>> arrayMerCell;
    int64_t rowcount = 0, colcount = 0;
    // The template types when the table has no table to tell them to (tests, the loader alone).
    std::optional<std::string> templatetypedefault, templatetype;

    void loadfromNode(const platform::XMLElement& node, bool parse);
    void parserTable(const platform::XMLElement& node);
    static std::string parseTableTemplateType(const platform::XMLElement& node);
    void loadItemFromNode(const platform::XMLElement& node);
    void initTable();
    int64_t getMaxCol() const;
    bool IsValidCell(int64_t row, int64_t col) const;
    void calHeightWidth();
    void clearHeightWidth();
    float getRowHeight(int64_t row) const;
    float getColWidth(int64_t col) const;
    // The attribute map, or none for a covered position or one outside the grid.
    const ZECellAttrs* getCellData(int64_t row, int64_t col) const;

  private:
    std::optional<std::string> currentDefault() const;
    std::optional<std::string> currentType() const;

    std::vector<std::vector<ZECellAttrs>> rows_;
    std::vector<float> rowHeights_, colWidths_;
};

}  // namespace cells
