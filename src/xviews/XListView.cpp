/*
 * Runs a data list's query and keeps its cursor, tree and selection state in step with the
 * answers. querySQL rewrites the main statement with tree clauses and a row window, then commits
 * it; doReceive takes the answer's table and lets the header decide between a rebuild and a
 * redraw. The getters, the tree calls and copying read that table, so they return empty results
 * until one has arrived. Tree changes are remembered as paths and sent with the next query, while
 * the multi-selection is a local bitmap over row numbers.
 */
#include "xviews/XListView.h"
#include "xviews/XKeyValueEntries.h"

#include <algorithm>
#include <cstring>

#include "connect/ZHFCTableBasePacket.h"
#include "platform/AppLog.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "xbase/XActionPacket.h"
#include "xbase/XScroller.h"
#include "xbase/XShellServices.h"
#include "xviews/XListHeaderView.h"

namespace xviews {

using platform::Rect;

namespace {

// Changes only ASCII letters; other bytes, including those of UTF-8 sequences, pass through, so
// non-Latin names still compare byte for byte.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The name sits in a fixed array that may be filled without a terminator, so the length is bounded
// by the array's size.
std::string fieldName(const connection::DBTableField& f) {
    return std::string(f.name, strnlen(f.name, sizeof f.name));
}

// An empty list gives an empty string, which makeupListQuerySQL takes as a sign to set no clause.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += ",";
        out += p;
    }
    return out;
}

// The result tells whether the value was present; collapseTreeNode uses it to learn whether the
// node had been opened through this list.
bool eraseFirst(std::vector<std::string>& list, const std::string& value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

HX_CLASS(XListView) {
    c.declare({
        property("lineSpace", &XListView::lineSpace).design("LineSpace", "行间距"),
        property("lockColumn", &XListView::lockColumn).design("LockColumn", "锁定列"),
        property("bReverseOrder", &XListView::bReverseOrder).design("ReverseOrder", "倒序显示"),
        property("bShowHiddenFields", &XListView::bShowHiddenFields).design("ShowHiddenFields", "显示隐藏字段"),
        property("isAutoHeaderWidth", &XListView::isAutoHeaderWidth)
            .design("AutoHeaderCellWidth", "根据窗口大小自动调整列宽"),
        property("canSelectHeader", &XListView::canSelectHeader).design("CanSelectHeader", "可以设置表字段"),
        property("useSystemColorScheme", &XListView::useSystemColorScheme)
            .design("UseSystemColorScheme", "使用系统颜色"),
        method("doAction_GotoPreviousPage", [](XListView& v) { v.doAction_GotoPreviousPage(); }),
        method("doAction_GotoNextPage", [](XListView& v) { v.doAction_GotoNextPage(); }),
        method("scrollKnob:toPos:",
               [](XListView& v, std::shared_ptr<platform::Object> s, double pos) {
                   // A sender that is not a scroller reaches scrollKnob as null.
                   v.scrollKnob(dynamic_cast<xbase::XScroller*>(s.get()), pos);
               }),
        method("copyTextToPasteboard", [](XListView& v) { v.copyTextToPasteboard(); }),
        method("copy:", &XListView::copy),
        method("doSDBUpdate:",
               [](XListView& v, std::shared_ptr<platform::Object> item) {
                   if (auto* menuItem = dynamic_cast<platform::MenuItem*>(item.get()))
                       v.doSDBUpdate(menuItem->tag());
               }),
    });
}

XListView::XListView() {
    headerView_ = std::make_shared<XListHeaderView>();
    listColor = applicationListColor();
    sdbColor = applicationSDBColor();
    sdbColor.changeColorMode = 3;
    // Derived once from the initial line space and font size; a later change of lineSpace does not
    // pass through here.
    rowHeight_ = lineSpace + static_cast<int64_t>(listPointFontSize);
    registerKeyValueEntries(*this, {{"dbName", "md", "数据库名称"},
                                    {"tbName", "quote", "数据表名称"},
                                    {"sector", "'a001000000000000'/'a001010000000000'/'a001010100000000'", "板块名称"}});
    sqlFields_ =
        "[md-sh2].quote expand , rd.stockbriefinfo as [股票], rd.bondbriefinfo as [债券], "
        "rd.fundbriefinfo as [基金], rd.optionbriefinfo as [权证] LANG 'zh-cn'";
    verticalScroller_ = std::make_shared<xbase::XScroller>();
    horizontalScroller_ = std::make_shared<xbase::XScroller>();
    horizontalScroller_->scrollerType = xbase::XScroller::kHorizontal;
    registerSendXAction(0x10020001, std::make_shared<xbase::XActionPacket_XListSelected>(), "光标行变化");
    registerSendXAction(0x10020002, std::make_shared<xbase::XActionPacket_XListSelected>(),
                        "光标行Key数据变化");
    registerMouseAction();
    registerKeyDownAction();
    registerForDraggedTypes({"NSFilenamesPboardType", platform::kPasteboardTypeString,
                             platform::kPasteboardTypeMultipleTextSelection});
}

XListView::~XListView() {
    // Unregisters by raw pointer, since shared_from_this no longer works in a destructor. The
    // shell may already be gone, hence the null check.
    if (timerRegistered_)
        if (auto* shell = xbase::XShellServices::instance()) shell->removeObject(this);
}

void XListView::ensureParts() {
    // Sub-views and the scrollers' view need the list owned, so they join after construction.
    if (headerView_->superview().get() == this) return;
    addSubview(headerView_);
    verticalScroller_->setScrollView(std::static_pointer_cast<platform::View>(shared_from_this()));
    horizontalScroller_->setScrollView(std::static_pointer_cast<platform::View>(shared_from_this()));
    horizontalScroller_->scrollerType = xbase::XScroller::kHorizontal;
}

void XListView::viewDidMoveToSuperview() {
    XView::viewDidMoveToSuperview();
    ensureParts();
}

void XListView::ensureTimer() {
    ensureParts();
    // The flag is set only once a shell took the callback, so a list started before the shell
    // exists tries again at its next request.
    if (timerRegistered_) return;
    if (auto* shell = xbase::XShellServices::instance()) {
        shell->addObjectCallback(shared_from_this(), "doTimerRefresh", 1000);
        timerRegistered_ = true;
    }
}

// ---- query

void XListView::initSql() {
    ensureTimer();
    initQueryPacket(std::string(), "XListView", "XListView");
}

bool XListView::startRequest() {
    ensureTimer();
    return XView::startRequest();
}

void XListView::makeupListQuerySQL() {
    // Order matters here: the base class fills in the statement, then tree toggles and clauses are
    // applied, then the row window, and only the finished text is prepared. It is run again for
    // each querySQL, so every edit must come from state kept in this list.
    const data::ZEQueryModel query = mainQuery();
    if (!query) return;
    // The key/value entries are filled in first, so that the clause edits work on a plain statement.
    XView::makeupQuerySQL();
    const int64_t type = query.requestType();
    // A statement whose type is 0 is logged and gets none of the clause edits below.
    if (type == 0) {
        HXLOG("非法请求:{}", query.statement().value_or(""));
        return;
    }
    for (const std::string& path : hierarchyToggles_) query.toggleHierarchy(path);
    // For these types old expand and window clauses are cleared first, so an empty list leaves no
    // clause behind from an earlier run. The two path lists are then written out whole.
    if (type == 7 || type == 8) {
        query.clearExpand();
        query.clearRowWindow();
        const std::string expand = join(arrayExpandNode_);
        if (!expand.empty()) query.setExpand(expand);
        const std::string collapse = join(arrayCollapseNode_);
        if (!collapse.empty()) query.setCollapse(collapse);
    }
    // firstRow counts from 0 while the window counts from 1: with firstRow 40 and pageRows_ 20 the
    // forward case asks for 41 to 61. Asking for the last page uses negative bounds instead, from
    // -1 to -pageVisableRows_.
    if (isPageMode) {
        int64_t first, end;
        if (!bReverseOrder) {
            if (isQueryLast) {
                first = -1;
                end = -pageVisableRows_;
            } else {
                first = firstRow + 1;
                end = firstRow + 1 + pageRows_;
            }
        } else if (firstRow > 0 && tablePacket_) {
            // Reverse order mirrors the position against the table's total: with 100 rows,
            // firstRow 20 and pageRows_ 20 the bounds are 59 and 79. The total comes from the
            // previous answer, so without a table, or at the top, the negative bounds below are
            // used.
            first = tablePacket_->tbTotalRows - firstRow - pageRows_ - 1;
            end = tablePacket_->tbTotalRows - firstRow - 1;
        } else {
            first = -1;
            end = -pageVisableRows_;
        }
        query.setRowWindow(first, end);
    }
    if (auto text = query.request()) query.prepare(*text);
}

void XListView::querySQL() {
    makeupListQuerySQL();
    const data::ZEQueryModel query = mainQuery();
    // With no query, or when commit reports a negative result, the list is redrawn at once instead
    // of waiting for an answer.
    if (!query || query.commit() < 0) redraw();
}

void XListView::doReceive(const data::ZEQueryModel& query) {
    // Answers to queries other than the main one are ignored, so they cannot replace the list's
    // table.
    if (!query || !query.is(getMainQueryPacket())) return;
    ensureParts();
    query.takeAnswer(true);
    tablePacket_ = query.table();
    // Content types 2 to 4 are kept as the list's data type; anything else, or no table, makes it
    // a plain list with type 0 and no grouping.
    if (tablePacket_ && tablePacket_->tbContentType >= 2 && tablePacket_->tbContentType <= 4) {
        listDataType = tablePacket_->tbContentType;
        if (listDataType == 4) useGroupList = 1;
    } else {
        listDataType = 0;
        useGroupList = 0;
    }
    growSelection();
    // setTbData reports whether the columns changed. Only then is the list laid out again; an
    // answer with the same columns just needs a redraw.
    if (headerView_->setTbData(tablePacket_))
        reflashListView();
    else
        redraw();
}

// Shows a table handed in directly, without a query. Unlike doReceive it refreshes the layout even
// when the header finds the columns unchanged.
void XListView::setTbDataPacket(const std::shared_ptr<connection::ZHFCTableBasePacket>& table) {
    ensureParts();
    tablePacket_ = table;
    if (table && table->tbContentType >= 2 && table->tbContentType <= 4) {
        listDataType = table->tbContentType;
        if (listDataType == 4) useGroupList = 1;
    } else {
        listDataType = 0;
        useGroupList = 0;
    }
    headerView_->setTbData(table);
    reflashListView();
}

// The main query's table wins whenever a query exists, even if that table is null; the stored one
// serves only lists without a query.
std::shared_ptr<connection::ZHFCTableBasePacket> XListView::getListTablePacket() {
    const data::ZEQueryModel query = mainQuery();
    return query ? query.table() : tablePacket_;
}

// Without a table the answer is 1, which lies outside the range 2 to 4 that doReceive treats as
// special.
int64_t XListView::getTbContentType() const {
    return tablePacket_ ? tablePacket_->tbContentType : 1;
}

void XListView::doTimerRefresh() {
    // Redraws only when the table's own refresh returns something, so idle ticks cost no drawing.
    if (tablePacket_ && !tablePacket_->doTimerRefresh().empty()) redraw();
}

// ---- getters

std::optional<std::string> XListView::getDataStringAtRow(int64_t row, int64_t column) {
    if (!tablePacket_) return std::nullopt;
    return tablePacket_->getDataStringAtRow(row, column, nullptr);
}

std::optional<std::string> XListView::getKeyDataStringAtRow(int64_t row) {
    if (!tablePacket_) return std::nullopt;
    return tablePacket_->getKeyDataStringAtRow(row);
}

int64_t XListView::getDataTypeAtColumn(int64_t column) const {
    return tablePacket_ ? tablePacket_->getDataTypeAtColumn(column) : 0;
}

std::optional<std::string> XListView::getCursorRowDataStringAtColumn(int64_t column) {
    return getDataStringAtRow(cursorRow, column);
}

std::optional<std::string> XListView::getCursorRowKeyDataString() {
    return getKeyDataStringAtRow(cursorRow);
}

// Appends the quoted key to the row's parent path: path "/'A'" and key "B" give "/'A'/'B'". A
// missing path or key counts as empty text, while a table that is neither a tree nor has a "_path"
// field gives no value. A key passed by the caller takes precedence over the table's tree key.
std::optional<std::string> XListView::getCursorRowTreePath(const std::optional<std::string>& key) {
    // Tree answers of the data server carry their paths without a tree content type.
    if (!tablePacket_ || (listDataType == 0 && !tablePacket_->getTbFieldAtFieldName("_path"))) return std::nullopt;
    // A tree whose node key is not the table's key field: the node key names the row.
    const std::optional<std::string> node = key ? key : tablePacket_->getTreeKeyDataStringAtRow(cursorRow);
    // The path is a hidden field: read from the table, not the shown columns.
    const std::string path = tablePacket_->getDataStringAtRow(cursorRow, "_path", nullptr).value_or("");
    return path + "/'" + node.value_or("") + "'";
}

std::optional<std::string> XListView::getCursorRowDataStringAtFieldName(const std::string& name) {
    if (!tablePacket_ || !tablePacket_->pTbField()) return std::nullopt;
    // Letter case ignored on both sides: the server names its fields in lower case.
    const std::string wanted = upper(name);
    for (int64_t i = 0; i < tablePacket_->tbFields; ++i)
        if (upper(fieldName(tablePacket_->pTbField()[i])) == wanted) return getDataStringAtRow(cursorRow, i);
    // Null here means no such field; a field that exists returns whatever the table gives for the
    // cursor row.
    return std::nullopt;
}

// Matches the exact letter case, unlike getCursorRowDataStringAtFieldName, so "Code" does not find
// a field called "code".
const uint8_t* XListView::getCursorRowDataPointerAtFieldName(const std::string& name) {
    if (!tablePacket_ || !tablePacket_->pTbField()) return nullptr;
    for (int64_t i = 0; i < tablePacket_->tbFields; ++i)
        if (fieldName(tablePacket_->pTbField()[i]) == name) return getCursorRowPointerAtColumn(i);
    return nullptr;
}

// The length is dropped, so callers must take the size from the field's description. Columns
// outside the table's fields give null.
const uint8_t* XListView::getCursorRowPointerAtColumn(int64_t column) {
    if (!tablePacket_ || column < 0 || column >= tablePacket_->tbFields) return nullptr;
    int32_t length = 0;
    return tablePacket_->getDataPointerAtRow(cursorRow, column, &length);
}

const uint8_t* XListView::getCursorRowKeyDataPointer() {
    if (!tablePacket_ || !tablePacket_->pTbField()) return nullptr;
    // The first field carrying the key role bit is used; later key fields are not considered.
    for (int64_t i = 0; i < tablePacket_->tbFields; ++i)
        if (tablePacket_->pTbField()[i].type & connection::kFieldRoleKey)
            return getCursorRowPointerAtColumn(i);
    return nullptr;
}

std::optional<std::string> XListView::getKeyFieldName() const {
    return tablePacket_ ? tablePacket_->getKeyFieldName() : std::nullopt;
}

// Looks for the key among the records held locally, not in the whole result, and moves the cursor
// to the first match. The key must be readable for the field's full width unless it is text that
// ends earlier. Without a match the cursor stays, but the scrolling below still brings it into
// view.
void XListView::setCursorToKey(const uint8_t* key) {
    const connection::DBTableField* field = tablePacket_ && key ? tablePacket_->getKeyTbField() : nullptr;
    if (field && tablePacket_->pTbData()) {
        // Only the low 16 bits hold the data type; the role bits are masked off before comparing.
        const bool text = (field->type & 0xFFFF) == kTypeText;
        const auto& records = tablePacket_->records();
        for (int64_t local = 0; local < tablePacket_->tbRows; ++local) {
            const int64_t at = local * tablePacket_->tbRecordSize + field->offset;
            // tbRows is a count, not a guarantee of bytes, so each record is checked against the
            // buffer before it is read. The search stops at the first one that does not fit.
            if (at < 0 || at + field->width > static_cast<int64_t>(records.size())) break;
            const uint8_t* value = records.data() + at;
            bool equal;
            // Text is compared up to its terminator or the field width, ignoring ASCII case; other
            // types must match in every byte of the width.
            if (text) {
                std::string a(
                    reinterpret_cast<const char*>(value),
                    strnlen(reinterpret_cast<const char*>(value), static_cast<size_t>(field->width)));
                std::string b(reinterpret_cast<const char*>(key),
                              strnlen(reinterpret_cast<const char*>(key), static_cast<size_t>(field->width)));
                equal = upper(a) == upper(b);
            } else {
                equal = std::memcmp(value, key, static_cast<size_t>(field->width)) == 0;
            }
            if (equal) {
                // The table's firstRow counts from 1 and cursorRow from 0: with firstRow 41, the
                // fourth record (local 3) is row 43.
                cursorRow = tablePacket_->firstRow - 1 + local;
                break;
            }
        }
    }
    // Scrolls just far enough to show the cursor. With pageRows_ 20, cursor row 45 and firstRow
    // 10, the top moves to 26, so that row 45 is the last of the page.
    if (cursorRow < firstRow) firstRow = cursorRow;
    if (firstRow <= cursorRow - pageRows_) firstRow = cursorRow - pageRows_ + 1;
    redraw();
}

// ---- hooks

void XListView::doAction_SelectedRowChanged() {
    // A live target with a selector replaces the default behaviour entirely and receives this list
    // as its argument.
    if (auto target = actionTaget_SelectedRowChanged.lock(); target && !action_SelectedRowChanged.empty()) {
        const platform::Value self(shared_from_this());
        target->performSelector(action_SelectedRowChanged, std::span<const platform::Value>(&self, 1));
        return;
    }
    // Otherwise the first column's value and field name are posted as a command, provided the
    // table has a key field.
    if (!tablePacket_ || !tablePacket_->getKeyTbField()) return;
    auto command = std::make_shared<xbase::ZEUICommandPacket>();
    command->stringCommand = getDataStringAtRow(cursorRow, 0);
    command->stringTarget = tablePacket_->getFieldNameAtColumn(0, 0);
    postCommand(command);
}

void XListView::doAction_Enter() {
    // The target is held weakly, so an action whose receiver is gone does nothing.
    if (auto target = actionTaget_Enger.lock(); target && !action_Enter.empty())
        target->performSelector(action_Enter);
}

void XListView::doAction_DoubleClick() {
    if (auto target = actionTaget_DoubleClick.lock(); target && !action_DoubleClick.empty())
        target->performSelector(action_DoubleClick);
}

void XListView::setMouseMovedOutAction(const std::string& selector,
                                       const std::shared_ptr<platform::Object>& target) {
    action_MouseMovedOut_ = selector;
    target_MouseMovedOut_ = target;
}

// ---- trees

bool XListView::isTreeNode(int64_t row, int64_t* subItems, int64_t* expand) const {
    // Servers that number their roots from 0 still mark them by their sub-items.
    const int64_t level = tablePacket_->getTreeNodeLevel(subItems, expand, row);
    // Reads *subItems, so that pointer must not be null, and tablePacket_ must be checked by the
    // caller. Level 0 counts only with sub-items; a negative level never does.
    return level > 0 || (level == 0 && *subItems > 0);
}

// The start expanding and collapsing share: false when the row is no tree node. A hierarchy query
// toggles the node on the query itself and leaves `path` empty; otherwise `path` is the node's.
bool XListView::beginTreeChange(int64_t row, std::string* path) {
    if (!tablePacket_) return false;
    int64_t subItems = 0, expand = 0;
    if (!isTreeNode(row, &subItems, &expand)) return false;
    if (listDataType == 3) {
        // The statement is made again from its text before each request, so the toggled items are
        // kept here and toggled again each time (an item toggled twice is as it was).
        if (auto parent = tablePacket_->getTreeNodeParentPath(row)) {
            auto at = std::find(hierarchyToggles_.begin(), hierarchyToggles_.end(), *parent);
            if (at == hierarchyToggles_.end())
                hierarchyToggles_.push_back(*parent);
            else
                hierarchyToggles_.erase(at);
        }
        querySQL();
        return true;
    }
    auto full = tablePacket_->getTreeNodeFullPath(row);
    // An empty path must be refused, because the callers read true with an empty path as a
    // hierarchy toggle already carried out.
    if (!full || full->empty()) return false;
    *path = *full;
    return true;
}

bool XListView::expandTreeNode(int64_t row) {
    std::string path;
    if (!beginTreeChange(row, &path)) return false;
    if (path.empty()) return true;
    // The path is taken out of both lists before it is added, so it appears once at most and is
    // never marked open and collapsed together.
    eraseFirst(arrayExpandNode_, path);
    eraseFirst(arrayCollapseNode_, path);
    arrayExpandNode_.push_back(path);
    querySQL();
    return true;
}

bool XListView::collapseTreeNode(int64_t row) {
    std::string path;
    if (!beginTreeChange(row, &path)) return false;
    if (path.empty()) return true;
    // Dropping the path from the expand list is enough when this list had opened the node. With
    // "/A" alone in the list, collapsing it leaves both lists empty.
    const bool wasExpanded = eraseFirst(arrayExpandNode_, path);
    eraseFirst(arrayCollapseNode_, path);
    bool openDescendant = false;
    for (const std::string& p : arrayExpandNode_)
        if (p.size() > path.size() && p.compare(0, path.size(), path) == 0) openDescendant = true;
    // An explicit collapse is needed when the node was open without our asking, or when a path
    // below it is still to be expanded. With "/A" and "/A/B" open, collapsing "/A" keeps "/A/B" in
    // the expand list and adds "/A" to the collapse list.
    if (!wasExpanded || openDescendant) arrayCollapseNode_.push_back(path);
    querySQL();
    return true;
}

bool XListView::toggleTreeNode(int64_t row) {
    if (!tablePacket_) return false;
    int64_t subItems = 0, expand = 0;
    // The result says whether the row has a tree level, not whether the change went through: a row
    // at level 0 without sub-items gives true although expandTreeNode turns it down.
    if (tablePacket_->getTreeNodeLevel(&subItems, &expand, row) < 0) return false;
    if (expand == kNodeOpen)
        collapseTreeNode(row);
    else
        expandTreeNode(row);
    return true;
}

// ---- multi-selection

template <class F>
void XListView::forEachSelectedRow(int64_t below, F&& f) const {
    // The selection's bytes, not every row the table claims: unselected stretches cost a byte per 8.
    for (size_t i = 0; i < multiSelected_.size(); ++i) {
        // A zero byte rules out eight rows at once, which keeps sparse selections cheap.
        if (multiSelected_[i] == 0) continue;
        for (int bit = 0; bit < 8; ++bit) {
            const int64_t r = static_cast<int64_t>(i) * 8 + bit;
            // Bits at or past the limit are skipped, so rows selected under a longer table do not
            // count once it has shrunk. Rows are visited in ascending order.
            if (r < below && ((multiSelected_[i] >> bit) & 1)) f(r);
        }
    }
}

void XListView::growSelection() {
    // The selection grows with the rows selected (setSelected), never by the server's row count.
}

// One bit per row: row 19 needs three bytes and is bit 3 of byte 2, mask 8. The bitmap grows to
// reach the row even when the bit is being cleared, and negative rows are ignored.
void XListView::setSelected(int64_t row, bool on) {
    if (row < 0) return;
    const size_t need = static_cast<size_t>(row / 8 + 1);
    if (multiSelected_.size() < need) multiSelected_.resize(need, 0);
    const uint8_t bit = static_cast<uint8_t>(1u << (row % 8));
    if (on)
        multiSelected_[static_cast<size_t>(row / 8)] |= bit;
    else
        multiSelected_[static_cast<size_t>(row / 8)] &= static_cast<uint8_t>(~bit);
}

bool XListView::isRowSelected(int64_t row) const {
    // Rows past the end of the bitmap were never set, so they read as unselected.
    if (row < 0 || row / 8 >= static_cast<int64_t>(multiSelected_.size())) return false;
    return (multiSelected_[static_cast<size_t>(row / 8)] >> (row % 8)) & 1;
}

int64_t XListView::getSelectedCount() const {
    // An empty bitmap means the cursor row alone, hence 1. A bitmap whose bits have all been
    // cleared is not empty and gives 0.
    if (!listOption(kMultiSelected) || multiSelected_.empty()) return 1;
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    int64_t n = 0;
    forEachSelectedRow(total, [&](int64_t) { ++n; });
    return n;
}

std::vector<int64_t> XListView::getSelectedRows() const {
    // Follows the same rule as getSelectedCount, so both agree. The cursor row is returned
    // unchecked, and users such as copyText must test it against the table.
    if (!listOption(kMultiSelected) || multiSelected_.empty()) return {cursorRow};
    std::vector<int64_t> rows;
    const int64_t total = tablePacket_ ? tablePacket_->tbTotalRows : 0;
    forEachSelectedRow(total, [&](int64_t r) { rows.push_back(r); });
    return rows;
}

void XListView::clearAllMultiSelectedRows() {
    if (multiSelected_.empty()) return;
    // Emptying the bitmap, rather than zeroing it, brings back the rule that the cursor row is the
    // selection.
    multiSelected_.clear();
    redraw();
}

void XListView::addMultiSelectedRowsFrom(int64_t a, int64_t b) {
    if (!listOption(kMultiSelected) || !tablePacket_ || tablePacket_->tbTotalRows <= 0) return;
    // A single row is toggled, while a range only adds rows: 7 and 3 select rows 3 to 7 and leave
    // the others as they were.
    if (a == b) {
        setSelected(a, !isRowSelected(a));
    } else {
        // Within the rows the table counts; the range is the caller's.
        const int64_t last = std::min(std::max(a, b), tablePacket_->tbTotalRows - 1);
        for (int64_t r = std::max<int64_t>(0, std::min(a, b)); r <= last; ++r) setSelected(r, true);
    }
    redraw();
}

// Builds one line per selected row from the shown columns, in header order, with tabs between
// cells. Each header packet's column maps the shown position to the table's own column, so
// reordered columns are copied as seen.
std::string XListView::copyText() {
    if (!tablePacket_ || tablePacket_->tbTotalRows <= 0) return {};
    std::string text;
    for (int64_t row : getSelectedRows()) {
        // Without a multi-selection the cursor row comes through unchecked, so rows outside the
        // table are dropped here.
        if (row < 0 || row >= tablePacket_->tbTotalRows) continue;
        std::string line;
        for (int64_t c = 0; c < headerView_->getTbFieldCount(); ++c) {
            auto p = headerView_->getHeaderPacketAtIndex(c);
            if (!p) continue;
            if (c > 0) line += '\t';
            line += tablePacket_->getDataStringAtRow(row, p->column, nullptr).value_or("");
        }
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

void XListView::copy(const std::shared_ptr<platform::Object>&) {
    const std::string text = copyText();
    // Returns before clearing the pasteboard, so copying nothing keeps its earlier contents.
    if (text.empty()) return;
    auto& board = platform::Pasteboard::general();
    board.clearContents();
    board.setString(text);
}

bool XListView::performEditCommand(std::string_view command) {
    // Other commands return false, telling the caller that the list did not handle them.
    if (command != "copy:") return false;
    copy(nullptr);
    return true;
}

// Copies the text of the whole table packet with its header, regardless of the selection or the
// shown columns that copy: goes by.
void XListView::copyTextToPasteboard() {
    auto table = getListTablePacket();
    if (!table) return;
    auto& board = platform::Pasteboard::general();
    board.clearContents();
    board.setString(table->createTextWithHeader(true));
}

}  // namespace xviews
