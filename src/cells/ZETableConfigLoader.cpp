/*
 * Reads a table's XML node into a rectangular grid of cell attributes, with the merged ranges, row
 * heights and column widths that go with it. loadfromNode drives the work: it takes the table's
 * own attributes, picks the template that matches the current type, or else the default one or the
 * bare rows, and collects the raw cells. initTable then moves each cell to its real column,
 * filling covered slots with placeholders, and calHeightWidth measures the result. The template
 * types live in the table view while it exists, and in the loader otherwise.
 */
#include "cells/ZETableConfigLoader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "cells/XTableView.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEBindManager.h"

namespace cells {

// The end row and column are inclusive: an unmerged cell at row 2, column 3 has the range 2, 3, 2,
// 3.
HX_CLASS(ZECellRange) {
    c.declare({
        property("rowBegin", &ZECellRange::rowBegin),
        property("colBegin", &ZECellRange::colBegin),
        property("rowEnd", &ZECellRange::rowEnd),
        property("colEnd", &ZECellRange::colEnd),
    });
}

HX_CLASS(ZETableConfigLoader) {
    c.declare({
        property("fitmode", &ZETableConfigLoader::fitmode),
        property("fontsize", &ZETableConfigLoader::fontsize),
        property("rowheight", &ZETableConfigLoader::rowheight),
        property("colwidth", &ZETableConfigLoader::colwidth),
        property("alignhor", &ZETableConfigLoader::alignhor),
        property("alignver", &ZETableConfigLoader::alignver),
        property("linewidth", &ZETableConfigLoader::linewidth),
        property("borderwidth", &ZETableConfigLoader::borderwidth),
        property("strbordercolor", &ZETableConfigLoader::strbordercolor),
        property("strbackcolor", &ZETableConfigLoader::strbackcolor),
        property("allowselect", &ZETableConfigLoader::allowselect),
        property("rowcount", &ZETableConfigLoader::rowcount),
        property("colcount", &ZETableConfigLoader::colcount),
        method("getMaxCol", &ZETableConfigLoader::getMaxCol),
        method("IsValidCell:Col:", &ZETableConfigLoader::IsValidCell),
        method("getRowHeight:", &ZETableConfigLoader::getRowHeight),
        method("getColWidth:", &ZETableConfigLoader::getColWidth),
    });
}

namespace {

// The length check comes first because std::equal takes no end for the second text. The casts are
// needed as tolower is undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Span values below 2 (or no number) count 1.
int64_t spanOf(const ZECellAttrs& cell, const char* key) {
    auto it = cell.find(key);
    if (it == cell.end()) return 1;
    return std::max<int64_t>(1, readInteger(it->second));
}

// Stands in a slot without a cell of its own, either covered by a merged cell or past the end of a
// short row. getCellData reports it as null.
ZECellAttrs placeholder() {
    return {{"checknull", "null"}};
}

// A cell whose XML carries checknull="null" counts as a placeholder too.
bool isPlaceholder(const ZECellAttrs& cell) {
    auto it = cell.find("checknull");
    return it != cell.end() && it->second == "null";
}

// Spans and grids far beyond any page are refused so that a hostile template cannot ask for unbounded
// memory; real templates are a few dozen cells.
constexpr int64_t kMaxSpan = 1024;
constexpr int64_t kMaxTemplateCells = 4096;

}  // namespace

// Reads the leading integer and ignores the rest: " -12px" gives -12, "abc" gives 0.
int64_t readInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // The largest value let through is 922337203685477579; ten times that plus 9 still fits
        // into 64 bits.
        if (v > (INT64_MAX - 9) / 10) break;  // saturate rather than overflow
        v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

// "12.5px" gives 12.5 and "1e5" gives 1, as the letter ends the number. The copy is needed because
// strtod wants a terminated string, which a string_view does not promise.
double readNumber(std::string_view text) {
    std::string copy(text.substr(0, 64));
    size_t i = 0;
    while (i < copy.size() && std::isspace(static_cast<unsigned char>(copy[i]))) ++i;
    // Only plain decimal numbers: no hex, infinities or NaN.
    size_t j = i;
    if (j < copy.size() && (copy[j] == '+' || copy[j] == '-')) ++j;
    size_t k = j;
    while (k < copy.size() && (std::isdigit(static_cast<unsigned char>(copy[k])) || copy[k] == '.')) ++k;
    if (k == j) return 0;
    copy = copy.substr(i, k - i);
    return std::strtod(copy.c_str(), nullptr);
}

// Sign and leading zeros are skipped and the next character decides: "Yes", "true", "1" and "-05"
// are true, while "no", "00" and empty text are false.
bool readBool(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// A live table view takes precedence over the loader's own copy, which parserTable fills only when
// there is no table.
std::optional<std::string> ZETableConfigLoader::currentDefault() const {
    if (auto t = tableview.lock()) return t->templatetypedefault();
    return templatetypedefault;
}

std::optional<std::string> ZETableConfigLoader::currentType() const {
    if (auto t = tableview.lock()) return t->templatetype;
    return templatetype;
}

// With parse set, the table's attributes are read along with the cells. Without it the attributes
// keep their values, only the cells are loaded again, and the page's bindings are filled in at the
// end.
void ZETableConfigLoader::loadfromNode(const platform::XMLElement& node, bool parse) {
    rows_.clear();
    // Ranges left from an earlier load would make initTable treat free slots as covered.
    arrayMerCell.clear();
    if (!node) {
        HXLOG("loadfromNode xmlNode is nil!");
        return;
    }
    // Must come before the two types are read, since the templatetype attribute sets both.
    if (parse) parserTable(node);
    const std::string def = currentDefault().value_or("");
    const std::optional<std::string> type = currentType();
    platform::XMLElement defaultTemplate;
    bool read = false;
    for (const auto& child : node.children()) {
        if (!equalsIgnoringCase(child.name(), "table_template")) continue;
        const std::string t = parseTableTemplateType(child);
        // The default is only remembered here, because a template of the wanted type may still
        // follow. Its rows must not be mixed with that one's.
        if (equalsIgnoringCase(t, def)) defaultTemplate = child;
        if (type && equalsIgnoringCase(t, *type)) {
            loadItemFromNode(child);
            read = true;
        }
    }
    if (!read) {
        if (defaultTemplate) {
            loadItemFromNode(defaultTemplate);
            read = true;
        } else {
            // With no usable template, the rows directly under the table node are the grid.
            for (const auto& tr : node.children("tr")) {
                std::vector<ZECellAttrs> row;
                for (const auto& td : tr.children("td")) {
                    ZECellAttrs cell;
                    for (const auto& [k, v] : td.attributes()) cell[k] = v;
                    cell["_nodevalue_"] = page::ZELayoutLoader::textContent(td);
                    row.push_back(std::move(cell));
                }
                rows_.push_back(std::move(row));
            }
        }
    }
    if (!parse && read) {
        if (auto t = tableview.lock()) {
            if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(t->page()))
                widgets::ZEBindManager::fillSrcBindInfo(p->bindInfos, t->name().value_or(""), p.get());
        }
    }
    // The order matters: widths are gathered by column, and cells reach their final column only in
    // initTable.
    initTable();
    calHeightWidth();
}

// An attribute that is absent leaves its field unchanged. Names must match in exact case here,
// unlike the template's element name.
void ZETableConfigLoader::parserTable(const platform::XMLElement& node) {
    auto table = tableview.lock();
    for (const auto& [name, value] : node.attributes()) {
        if (name == "fitmode")
            fitmode = static_cast<uint8_t>(readInteger(value));
        else if (name == "rowheight")
            rowheight = readInteger(value);
        else if (name == "colwidth")
            colwidth = readInteger(value);
        else if (name == "alignhor")
            alignhor = static_cast<uint8_t>(readInteger(value));
        else if (name == "alignver")
            alignver = static_cast<uint8_t>(readInteger(value));
        else if (name == "linewidth")
            linewidth = static_cast<float>(readNumber(value));
        else if (name == "borderwidth")
            borderwidth = readNumber(value);
        else if (name == "bordercolor")
            strbordercolor = value;
        else if (name == "backcolor")
            strbackcolor = value;
        else if (name == "allowselect")
            allowselect = readBool(value);
        else if (name == "fontsize")
            fontsize = readInteger(value);
        else if (name == "templatetype") {
            // The value goes where currentDefault and currentType will look for it: to the table
            // if it is alive, else to the loader.
            if (table) {
                table->setTemplatetypedefault(value);
                table->setTemplatetype(value);
            } else {
                templatetypedefault = templatetype = value;
            }
        }
    }
}

std::string ZETableConfigLoader::parseTableTemplateType(const platform::XMLElement& node) {
    return node.attribute("templatetype");
}

// Rows are appended, so several templates of the wanted type add up to one grid. Data source nodes
// are handled only when a table exists to receive them.
void ZETableConfigLoader::loadItemFromNode(const platform::XMLElement& node) {
    auto table = tableview.lock();
    for (const auto& child : node.children()) {
        const std::string name = child.name();
        if (name == "tr") {
            std::vector<ZECellAttrs> row;
            for (const auto& td : child.children("td")) {
                ZECellAttrs cell;
                for (const auto& [k, v] : td.attributes()) cell[k] = v;
                // Written after the attributes, so the cell's text replaces an attribute of the
                // same name.
                cell["_nodevalue_"] = page::ZELayoutLoader::textContent(td);
                row.push_back(std::move(cell));
            }
            rows_.push_back(std::move(row));
        } else if (table && equalsIgnoringCase(name, "datasource")) {
            page::ZELayoutLoader::defaultLayoutLoader().processDataSourceNode(child, table.get());
        } else if (table && equalsIgnoringCase(name, "sdbs")) {
            page::ZELayoutLoader::defaultLayoutLoader().processSdbsNode(child, table.get());
        }
    }
}

// A row counts the sum of its colspans, so spans 2, 1 and 1 make 4 columns; the widest row
// decides. The cap on each span keeps the sum from overflowing.
int64_t ZETableConfigLoader::getMaxCol() const {
    int64_t most = 0;
    for (const auto& row : rows_) {
        int64_t sum = 0;
        for (const auto& cell : row) sum += std::min(spanOf(cell, "colspan"), kMaxSpan);
        most = std::max(most, sum);
    }
    return most;
}

// False only for a slot that a merged range covers without starting there. initTable calls this
// while it is still adding ranges, so the answer depends on the slots already placed.
bool ZETableConfigLoader::IsValidCell(int64_t row, int64_t col) const {
    for (const auto& r : arrayMerCell)
        if (r->contains(row, col) && !r->startsAt(row, col)) return false;
    return true;
}

// Slots are filled row by row, left to right, so a rowspan is recorded before the rows it reaches.
// If row 0 holds A with rowspan 2 and then B, and row 1 holds only C, slot (1,0) becomes a
// placeholder and C lands at (1,1).
void ZETableConfigLoader::initTable() {
    rowcount = static_cast<int64_t>(rows_.size());
    colcount = getMaxCol();
    // Checked before the rows are padded to full width, as the padding is what takes the memory. A
    // refused template leaves an empty grid.
    if (rowcount * colcount > kMaxTemplateCells) {
        HXLOG("table template of {} x {} cells refused", rowcount, colcount);
        rows_.clear();
        rowcount = colcount = 0;
    }
    for (int64_t i = 0; i < rowcount; ++i) {
        std::vector<ZECellAttrs> normal;
        normal.reserve(static_cast<size_t>(colcount));
        size_t next = 0;
        auto& read = rows_[static_cast<size_t>(i)];
        for (int64_t k = 0; k < colcount; ++k) {
            if (!IsValidCell(i, k) || next >= read.size()) {
                normal.push_back(placeholder());
                continue;
            }
            // next advances only when a cell is placed, so a covered slot uses up no cell.
            ZECellAttrs cell = std::move(read[next++]);
            const int64_t rs = std::min(spanOf(cell, "rowspan"), kMaxSpan);
            const int64_t cs = std::min(spanOf(cell, "colspan"), kMaxSpan);
            // Ends are inclusive, hence the minus 1: rowspan 2 at row 0 ends at row 1. The range
            // is not cut to the grid.
            arrayMerCell.push_back(std::make_shared<ZECellRange>(i, k, i + rs - 1, k + cs - 1));
            normal.push_back(std::move(cell));
        }
        read = std::move(normal);
    }
}

// The largest height in a row and the largest width in a column win: heights 20 and 30 give 30. A
// row or column with none declared stays 0, and a merged cell counts for its first row and column
// only.
void ZETableConfigLoader::calHeightWidth() {
    clearHeightWidth();
    rowHeights_.assign(static_cast<size_t>(rowcount), 0.0f);
    colWidths_.assign(static_cast<size_t>(colcount), 0.0f);
    for (size_t i = 0; i < rows_.size(); ++i) {
        for (size_t j = 0; j < rows_[i].size() && j < colWidths_.size(); ++j) {
            const auto& cell = rows_[i][j];
            if (auto it = cell.find("height"); it != cell.end())
                rowHeights_[i] = std::max(rowHeights_[i], static_cast<float>(readNumber(it->second)));
            if (auto it = cell.find("width"); it != cell.end())
                colWidths_[j] = std::max(colWidths_[j], static_cast<float>(readNumber(it->second)));
        }
    }
}

void ZETableConfigLoader::clearHeightWidth() {
    rowHeights_.clear();
    colWidths_.clear();
}

// An index outside the grid gives 0, the same as a row without a declared height.
float ZETableConfigLoader::getRowHeight(int64_t row) const {
    return row >= 0 && static_cast<size_t>(row) < rowHeights_.size() ? rowHeights_[static_cast<size_t>(row)]
                                                                     : 0;
}

float ZETableConfigLoader::getColWidth(int64_t col) const {
    return col >= 0 && static_cast<size_t>(col) < colWidths_.size() ? colWidths_[static_cast<size_t>(col)]
                                                                    : 0;
}

// The pointer refers into rows_, so it must not be kept across another loadfromNode. Null means
// outside the grid or a placeholder.
const ZECellAttrs* ZETableConfigLoader::getCellData(int64_t row, int64_t col) const {
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= rows_.size()) return nullptr;
    const auto& r = rows_[static_cast<size_t>(row)];
    if (static_cast<size_t>(col) >= r.size()) return nullptr;
    const auto& cell = r[static_cast<size_t>(col)];
    return isPlaceholder(cell) ? nullptr : &cell;
}

}  // namespace cells
