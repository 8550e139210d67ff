// The list's trees and check boxes: the expanded and collapsed node lists its query asks for, the
// check state of tree nodes, the check record of check-box columns (kept by each row's identifying
// value, so checks stay with their records across re-sorts and paging), and the services page
// scripts and the user-action log call.
#include <algorithm>

#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "list/ZEUIListView.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/ui/Event.h"

namespace list {

namespace {

// Folds only ASCII A to Z, so the bytes of UTF-8 characters pass unchanged and the result is as
// long as the input. getSqlTableName relies on that when it uses offsets found in the lowered text
// on the original.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The word must be given in lower case, because only the text is folded before the search.
bool containsNoCase(std::string_view text, std::string_view word) {
    return lower(std::string(text)).find(word) != std::string::npos;
}

}  // namespace

// ---- expanded and collapsed nodes

bool ZEUIListView::isBoundForTree() const {
    // Either binding is enough: a provider name that is not empty, or a data set held by the
    // source.
    return dataSource && ((dataSource->dataProviderName && !dataSource->dataProviderName->empty()) ||
                          dataSource->dataSet());
}

// Does nothing for a null path or an unbound list. The "expand all" search in the provider's SQL
// runs only when the source has no data set; otherwise expandAll stays false.
void ZEUIListView::addExpandNode(const Text& path) {
    if (!path || !isBoundForTree()) return;
    bool expandAll = false;
    if (!dataSource->dataSet())
        if (auto provider = dataProvider(); provider && provider->sqlmodel())
            expandAll = containsNoCase(*provider->sqlmodel(), "expand all");
    ZETreePaths::addExpand(sdbExpand_, sdbCollapse_, *path, expandAll);
    // Opening a node changes which row stands at which number, so heights buffered for the old
    // rows are dropped. Lists without automatic heights keep their buffer.
    if (autorowheight) rowheightBuffer_.clear();
}

// Unlike addExpandNode, this asks for no bound source; a non-null path is enough.
void ZEUIListView::addCollapseNode(const Text& path) {
    if (!path) return;
    ZETreePaths::addCollapse(sdbExpand_, sdbCollapse_, *path);
    if (autorowheight) rowheightBuffer_.clear();
}

// An expand value of 1 collapses the node and 0 expands it. With another value neither node list
// changes, yet the request still starts.
void ZEUIListView::changeExpandStatus(const cells::ZETreeNodeCell* cell) {
    if (!cell || !cell->path || cell->path->empty()) return;
    if (cell->expand == 1)
        addCollapseNode(cell->path);
    else if (cell->expand == 0)
        addExpandNode(cell->path);
    // This must come after the list change, since the new query is built from the expanded and
    // collapsed nodes.
    startRequest();
}

void ZEUIListView::expandAll(bool expand) {
    std::vector<std::string> paths;
    // Only held rows have nodes: the row count is the server's claim.
    const int64_t first = dataSource ? std::max<int64_t>(0, dataSource->firstrow) : 0;
    // With firstrow 100, 50 records held and 120 rows in all, the end is min(120, 150) = 120, so
    // rows 100 to 119 are visited. Without a source both ends are 0 and the loop does not run.
    const int64_t end = dataSource ? std::min<int64_t>(numberOfRows(), first + int64_t(dataSource->recordCount())) : 0;
    for (int64_t r = first; r < end; ++r) {
        auto node = std::dynamic_pointer_cast<cells::ZETreeNodeCell>(getCellAtColumn(0, r));
        // Leaves and cells without a path are passed over, so the path lists receive only nodes
        // that have children.
        if (node && node->childrenCount > 0 && node->isTreeNode() && node->path) paths.push_back(*node->path);
    }
    ZETreePaths::expandEvery(sdbExpand_, sdbCollapse_, paths, expand);
    startRequest();
}

std::string ZEUIListView::expendNodeForJS() const {
    return ZETreePaths::scriptArray(sdbExpand_);
}
std::string ZEUIListView::collapseForJS() const {
    return ZETreePaths::scriptArray(sdbCollapse_);
}

// ---- tree check boxes

namespace {
// A null cell still gives a usable info: the full path is set, while text and level keep their
// defaults.
data::ZETreeCellInfo cellInfo(const cells::ZETreeNodeCell* cell, const std::string& full) {
    data::ZETreeCellInfo info;
    info.fullpath = full;
    if (cell) {
        info.strText = cell->strText;
        info.level = cell->level;
    }
    return info;
}
}  // namespace

void ZEUIListView::checkNodeWithFullPath(const std::string& full, const std::string& parent,
                                         const cells::ZETreeNodeCell* cell) {
    treeChecks_.checkNode(full, parent, cellInfo(cell, full));
}

void ZEUIListView::uncheckNodeWithFullPath(const std::string& full, const std::string& parent,
                                           const cells::ZETreeNodeCell* cell) {
    treeChecks_.uncheckNode(full, parent, cellInfo(cell, full));
}

uint8_t ZEUIListView::treeCheckStateAtRow(int64_t row, const cells::ZETreeNodeCell* cell, bool* folded) {
    // Cleared before the early return, so the caller reads a defined value even when there is no
    // source.
    if (folded) *folded = false;
    if (!dataSource) return ZEListTreeChecks::kUnchecked;
    const std::string full = dataSource->getFieldStringValueWithName("fieldfullpath", row);
    const std::string parent = dataSource->getFieldStringValueWithName("_path", row);
    return treeChecks_.stateOf(full, parent, cellInfo(cell, full), cell ? cell->childrenCount : 0, folded);
}

// Returns the new state, or 0 without a source. A row in a state other than kChecked becomes
// checked, so a partly checked parent turns fully checked on the first click.
uint8_t ZEUIListView::toggleTreeCheckAtRow(int64_t row, const cells::ZETreeNodeCell* cell) {
    if (!dataSource) return 0;
    const std::string full = dataSource->getFieldStringValueWithName("fieldfullpath", row);
    const std::string parent = dataSource->getFieldStringValueWithName("_path", row);
    const bool wasChecked = treeCheckStateAtRow(row, cell) == ZEListTreeChecks::kChecked;
    if (wasChecked)
        uncheckNodeWithFullPath(full, parent, cell);
    else
        checkNodeWithFullPath(full, parent, cell);
    const uint8_t now = wasChecked ? ZEListTreeChecks::kUnchecked : ZEListTreeChecks::kChecked;
    // Copies the new state into column 0's check record, so getCheckValues and isRowChecked can
    // report this row. Only the toggled row is written there; relatives are the business of
    // treeChecks_.
    if (auto first = columnWithIndex(0)) setCheckValueWithColumn(first, row, cell ? cell->strText : "", now);
    setNeedsDisplayInRect(rectList_);
    return now;
}

// ---- the check record of check-box columns

std::string ZEUIListView::checkKeyAtRow(const ZEColumn& column, int64_t row) const {
    const std::string field = column.checkvaluefield && !column.checkvaluefield->empty()
                                  ? *column.checkvaluefield
                                  : "fieldprimarykey";
    // The prefixes keep the two kinds of key apart: a value of 42 gives "=42", while row 7 without
    // a value gives "\x01row 7". A value whose text is "row 7" becomes "=row 7" and cannot match
    // it.
    platform::Value v = dataSource ? dataSource->getFieldValueWithName(field, row) : platform::Value();
    // A row the source does not hold has no identifying value: it is kept by its number.
    return v.isNil() ? "\x01row " + std::to_string(row) : "=" + v.stringValue();
}

void ZEUIListView::setCheckValueWithColumn(const ColumnRef& column, int64_t row, const std::string& text,
                                           uint8_t state) {
    // State 1 unchecks and 2 checks; other states and a null column leave the record alone.
    if (!column || (state != 1 && state != 2)) return;
    // Column names are folded here and in the lookups, so their ASCII case does not matter.
    // Unchecking can leave an empty inner map, which uncheckedString treats like a missing one.
    auto& inner = checkRecord_[lower(column->nameText())];
    const std::string key = checkKeyAtRow(*column, row);
    if (state == 1) {
        inner.erase(key);
        return;
    }
    const std::string field = column->checkvaluefield && !column->checkvaluefield->empty()
                                  ? *column->checkvaluefield
                                  : "fieldprimarykey";
    // Checking the same key again replaces its entry, so row, text and value are those of the
    // latest check.
    inner[key] =
        CheckEntry{row, text, dataSource ? dataSource->getFieldValueWithName(field, row) : platform::Value()};
}

bool ZEUIListView::isRowChecked(const ColumnRef& column, int64_t row) const {
    if (!column) return false;
    // Uses find instead of the index operator, so asking about a column never creates a record for
    // it.
    auto it = checkRecord_.find(lower(column->nameText()));
    return it != checkRecord_.end() && it->second.count(checkKeyAtRow(*column, row)) > 0;
}

std::vector<ZEUIListView::CheckEntry> ZEUIListView::getCheckValues(const std::string& name) const {
    std::vector<CheckEntry> out;
    auto it = checkRecord_.find(lower(name));
    if (it == checkRecord_.end()) return out;
    // Rows the source holds now give the row a record stands at after a re-sort.
    auto column = columnWithName(lower(name));
    for (const auto& [key, entry] : it->second) {
        // Works on a copy: the row is corrected for the caller and the stored record stays as it
        // was.
        CheckEntry e = entry;
        if (column && dataSource)
            for (int64_t i = 0, n = int64_t(dataSource->recordCount()); i < n; ++i)
                if (checkKeyAtRow(*column, dataSource->firstrow + i) == key) {
                    // A record checked at row 3 and now found at row 8 is reported at 8. One whose
                    // key is not among the held rows keeps the row it was checked at.
                    e.row = dataSource->firstrow + i;
                    break;
                }
        out.push_back(std::move(e));
    }
    // An entry from another page may carry the same row number as a held one; the stable sort
    // leaves such ties in the record's key order.
    std::stable_sort(out.begin(), out.end(),
                     [](const CheckEntry& a, const CheckEntry& b) { return a.row < b.row; });
    return out;
}

namespace {
// The checked rows' identifying values (or texts) joined by the separator.
std::string joinChecked(const std::vector<ZEUIListView::CheckEntry>& entries, const std::string& separator,
                        bool values) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        // The separator is added even when a value is nil, so positions still match the entries:
        // 5, nil and 7 joined by "," give "5,,7".
        if (i) out += separator;
        if (!values)
            out += entries[i].text;
        else if (!entries[i].value.isNil())
            out += entries[i].value.stringValue();
    }
    return out;
}
}  // namespace

std::string ZEUIListView::getCheckValueString(const std::string& name, const std::string& separator) const {
    return joinChecked(getCheckValues(name), separator, true);
}

std::string ZEUIListView::getCheckDataString(const std::string& name, const std::string& separator) const {
    return joinChecked(getCheckValues(name), separator, false);
}

ZEUIListView::Text ZEUIListView::uncheckedString(const std::string& name, const std::string& separator,
                                                 bool values) const {
    auto it = checkRecord_.find(lower(name));
    auto column = columnWithName(lower(name));
    // Null means there is nothing to compare with. In particular, a column with no checks yields
    // null, not a list of all its rows.
    if (it == checkRecord_.end() || it->second.empty() || !column || !dataSource) return std::nullopt;
    const std::string field = !values ? column->nameText()
                              : column->checkvaluefield && !column->checkvaluefield->empty()
                                  ? *column->checkvaluefield
                                  : "fieldprimarykey";
    if (field.empty()) return std::nullopt;
    // Only rows the source holds have values to list.
    std::string out;
    // Tracks whether a row was added, so the final resize runs only when there is a trailing
    // separator to cut: "A,B," becomes "A,B".
    bool any = false;
    for (int64_t i = 0, n = int64_t(dataSource->recordCount()); i < n; ++i) {
        const int64_t row = dataSource->firstrow + i;
        if (it->second.count(checkKeyAtRow(*column, row))) continue;
        out += dataSource->getFieldStringValueWithName(field, row) + separator;
        any = true;
    }
    if (!any) return std::nullopt;
    out.resize(out.size() - separator.size());
    return out;
}

// ---- other services

int64_t ZEUIListView::datarowByListrow(int64_t row) const {
    const int64_t n = numberOfRows();
    if (row < 0 || row >= n) return -1;
    // In reverse push mode the order is mirrored: with 5 rows, list row 0 is data row 4 and list
    // row 4 is data row 0.
    return displaymode && displaymode->isReversePush() ? n - 1 - row : row;
}

ZEUIListView::Text ZEUIListView::getSqlTableName() const {
    auto provider = dataProvider();
    if (!provider || !provider->sqlmodel()) return std::nullopt;
    const std::string text = *provider->sqlmodel();
    const std::string low = lower(text);
    const size_t from = low.find("from ");
    const size_t fixed = low.find("fixed");
    // "fixed" before "from " (or right after it) leaves no table between them.
    if (from == std::string::npos || fixed == std::string::npos || fixed < from + 6) return std::nullopt;
    // In "select * from orders fixed", "from " is at 9 and "fixed" at 21, so 6 characters from 14
    // give "orders". The check above keeps this length from going below zero.
    return text.substr(from + 5, fixed - 1 - (from + 5));
}

// The event type is logged in each case, but only a left press, a wheel turn and a key press give
// a text; the rest return null.
ZEUIListView::Text ZEUIListView::userActionRecord(const platform::Event& event) {
    HXLOG("user event of type {}", static_cast<int>(event.type));
    switch (event.type) {
        case platform::EventType::kLeftMouseDown:
            return std::string("点击");
        case platform::EventType::kScrollWheel:
            return std::string("滚轮滚动");
        case platform::EventType::kKeyDown:
            return "键盘按键:" + event.characters;
        default:
            return std::nullopt;
    }
}

}  // namespace list
