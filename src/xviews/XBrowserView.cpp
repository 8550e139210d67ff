/*
 * Shows a database as columns side by side, each a list under a path bar, where a selected row
 * decides what the next column holds. doSelectChanged() hands the next bar a parent path and key,
 * and querySubTables() asks which tables lie under it. doReceive() only sets queryStatus; the
 * bar's timer then runs doQueryScheduled(), which builds the path and has the list query its rows.
 * Table names read from answers are checked by isPlainName() before they enter a statement. The
 * browser makes its first column only once it is owned by a shared_ptr.
 */
#include "xviews/XBrowserView.h"

#include <cstdlib>

#include "data/ZEDataProvider.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "tables/TableRecords.h"
#include "xviews/XDataCell.h"
#include "xviews/XListColors.h"
#include "xviews/XListView.h"

namespace xviews {

using platform::Point;
using platform::Rect;

HX_CLASS(XBrowserNavigation) {
    c.declare({
        property("parentPath", &XBrowserNavigation::parentPath),
        property("fixedTbName", &XBrowserNavigation::fixedTbName),
        property("fixedKeyFieldName", &XBrowserNavigation::fixedKeyFieldName),
        property("fixedKey", &XBrowserNavigation::fixedKey),
        property("path", &XBrowserNavigation::path),
        property("subTbIndex", &XBrowserNavigation::subTbIndex),
        method("querySubTables", [](XBrowserNavigation& v) { v.querySubTables(); }),
        method("getKeyTbName", [](XBrowserNavigation& v) { return v.getKeyTbName(); }),
        method("doQueryScheduled", [](XBrowserNavigation& v) { v.doQueryScheduled(); }),
        method("doSelectTbName:",
               [](XBrowserNavigation& v, std::shared_ptr<platform::Object> item) {
                   // The cast yields null for any other kind of sender, and doSelectTbName()
                   // ignores null.
                   v.doSelectTbName(std::dynamic_pointer_cast<platform::MenuItem>(item));
               }),
    });
}
HX_CLASS(XBrowserPacket) {}
HX_CLASS(XBrowserView) {
    c.declare({
        property("bDrawBorder", &XBrowserView::bDrawBorder),
        property("borderColor", &XBrowserView::borderColor),
        method("rootView",
               [](XBrowserView& v) { return std::static_pointer_cast<platform::Object>(v.rootView); }),
        method("doSelectChanged:",
               [](XBrowserView& v, std::shared_ptr<platform::Object> list) {
                   v.doSelectChanged(std::dynamic_pointer_cast<XListView>(list));
               }),
    });
}

namespace {

// One name of a path: letters, digits, '_' and '-', or non-ASCII text; nothing a statement reads as
// a separator, quote or bracket.
bool isPlainName(const std::string& name) {
    // A lone '-' is allowed but "--" is not, since it starts a comment in SQL: "a-b" passes,
    // "a--b" fails.
    if (name.empty() || !platform::isValidUtf8(name) || name.find("--") != std::string::npos) return false;
    for (char c : name) {
        // char may be signed, so the byte is widened as unsigned; otherwise the test for 0x80 and
        // up could not hold there.
        const auto u = static_cast<unsigned char>(c);
        if (!(u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
              c == '-'))
            return false;
    }
    return true;
}

// A path as the bars build it: "[db]" then ".table" then "/level"..., every name plain.
bool isPlainPath(const std::string& path) {
    if (path.size() < 3 || path[0] != '[') return false;
    const size_t close = path.find(']');
    if (close == std::string::npos || !isPlainName(path.substr(1, close - 1))) return false;
    size_t at = close + 1;
    bool first = true;
    while (at < path.size()) {
        const char separator = path[at];
        // For "[db].t/a" the '.' at 4 gives "t", the '/' at 6 gives "a", and the path is accepted.
        // "[db]" alone passes too; "[db]/t", "[db].t.u" and "[db]." fail, the last on its empty
        // name.
        if (separator != (first ? '.' : '/')) return false;
        const size_t end = path.find_first_of("./", at + 1);
        if (!isPlainName(path.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1)))
            return false;
        at = end == std::string::npos ? path.size() : end;
        first = false;
    }
    return true;
}

}  // namespace

// ---- path bar

XBrowserNavigation::XBrowserNavigation() { queryScheduled(); }

XBrowserNavigation::~XBrowserNavigation() { stopQueryScheduled(); }

void XBrowserNavigation::queryScheduled() {
    stopQueryScheduled();
    // The bar stops its timer before it goes, so the timer never outlives it.
    timerQuery_ = platform::RunLoop::main().addTimer(kIntervalMs, true,
                                                     [this](platform::Timer&) { doQueryScheduled(); });
}

void XBrowserNavigation::stopQueryScheduled() {
    if (timerQuery_ && timerQuery_->isValid()) timerQuery_->invalidate();
    timerQuery_.reset();
}

std::string XBrowserNavigation::getFullPath(const std::string& parent) {
    // A bare database name gets brackets, a path that already starts with '[' stays: "db" becomes
    // "[db]", "[db].t" is unchanged.
    return !parent.empty() && parent[0] == '[' ? parent : "[" + parent + "]";
}

xbase::XView::Text XBrowserNavigation::subTablesStatement() const {
    if (!parentPath) return std::nullopt;
    const std::string full = getFullPath(*parentPath);
    // The parent comes from row text in the column to the left, so no statement is built from it
    // unless every name is plain.
    if (!isPlainPath(full)) return std::nullopt;
    return "show tables * from " + full;
}

xbase::XView::Text XBrowserNavigation::listStatement() const {
    if (!path) return std::nullopt;
    // fixedKey goes in as it stands, so it must already be a number or a quoted, escaped literal,
    // which is what doSelectChanged() stores.
    if (fixedKey && !fixedKey->empty()) return "select * from " + *path + " fixed " + *fixedKey;
    return "select * from " + *path;
}

void XBrowserNavigation::querySubTables() {
    const Text statement = subTablesStatement();
    // Forgotten even if the parent cannot be listed, so the bar no longer claims a path under the
    // former parent.
    path.reset();
    subTbIndex = 0;
    if (!statement) {
        HXLOG("path bar: the parent path {} cannot be listed", parentPath.value_or("(none)"));
        return;
    }
    if (mainQueryIndex() < 0) {
        initQueryPacket(statement, "XBrowserNavigation", "浏览器子表");
    } else {
        mainQuery().setStatement(statement);
    }
    querySQL();
}

void XBrowserNavigation::doQuery(const data::ZEQueryModel& query) { (void)query; }

void XBrowserNavigation::doReceive(const data::ZEQueryModel& query) {
    // Answers to queries other than this bar's own are left alone.
    if (!query || !query.is(getMainQueryPacket())) return;
    query.takeAnswer(false);
    // An answer without rows changes nothing further: a column added hidden stays hidden, and no
    // row query is started.
    if (!query.hasTable() || query.heldRows() < 1) return;
    // The chosen position is kept if the fresh listing still has that many rows, else the first
    // table is taken.
    if (subTbIndex >= query.heldRows()) subTbIndex = 0;
    setNeedsDisplay(true);
    // Only a request: the next timer tick runs the list's query.
    queryStatus = 1;
    if (isHidden()) setHidden(false);
    if (auto list = listView(); list && list->isHidden()) list->setHidden(false);
}

xbase::XView::Text XBrowserNavigation::getKeyTbName() {
    const data::ZEQueryModel t = mainQuery();
    if (!t.hasTable() || subTbIndex < 0 || subTbIndex >= t.heldRows()) return std::nullopt;
    return t.cellText(subTbIndex, int64_t{0});
}

void XBrowserNavigation::doQueryScheduled() {
    if (queryStatus != 1) return;
    // Cleared before the checks, so a request that cannot be met is dropped instead of retried at
    // every tick; several choices between two ticks make one query.
    queryStatus = 0;
    const Text name = getKeyTbName();
    if (!name || !parentPath) return;
    if (!isPlainName(*name)) {
        HXLOG("path bar: the table name {} cannot be put in a statement", *name);
        return;
    }
    const std::string full = getFullPath(*parentPath);
    if (!isPlainPath(full)) return;
    // The first level below the database is joined by '.', deeper ones by '/': "db" and "t" give
    // "[db].t", "[db].t" and "a" give "[db].t/a". listStatement() reads path, so it must be set
    // first.
    path = full + (parentPath->find('.') == std::string::npos ? "." : "/") + *name;
    auto list = listView();
    const Text statement = listStatement();
    if (!list || !statement) return;
    if (list->mainQueryIndex() < 0) list->initSql();
    const data::ZEQueryModel query = list->mainQuery();
    if (!query) return;
    query.setStatement(statement);
    // The former position may not exist in the new table, so the list starts at its top.
    list->firstRow = 0;
    list->cursorRow = 0;
    list->querySQL();
}

std::shared_ptr<platform::Menu> XBrowserNavigation::tablesMenu() {
    const data::ZEQueryModel t = mainQuery();
    // With a single table there is nothing to choose; title() shows its arrow from the same count
    // of two.
    if (!t.hasTable() || t.heldRows() < 2) return nullptr;
    auto menu = std::make_shared<platform::Menu>("Object");
    auto self = shared_from_this();
    for (int64_t row = 0; row < t.heldRows(); ++row) {
        auto item = std::make_shared<platform::MenuItem>(t.cellText(row, int64_t{0}).value_or(""),
                                                         "doSelectTbName:");
        item->setTarget(self);
        // Tags are one above the row, so doSelectTbName() turns a tag of 0 into -1 and rejects it.
        item->setTag(static_cast<long>(row + 1));
        menu->addItem(item);
    }
    return menu;
}

void XBrowserNavigation::doSelectTbName(const std::shared_ptr<platform::MenuItem>& item) {
    if (!item) return;
    const int64_t row = item->tag() - 1;
    if (row == subTbIndex || row < 0) return;
    subTbIndex = row;
    queryStatus = 1;
    setNeedsDisplay(true);
}

void XBrowserNavigation::mouseDown(const platform::Event& e) {
    openedMenu_.reset();
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (p.x < kMenuMargin || p.x >= bounds().width() - kMenuMargin) return;
    auto menu = tablesMenu();
    if (!menu) return;
    openedMenu_ = menu;
    menu->performKeyEquivalent(platform::Event::key(platform::EventType::kKeyDown, 124));
    menu->popUpMenuPositioningItem(nullptr, p, sharedView());
}

std::string XBrowserNavigation::title() {
    const data::ZEQueryModel t = mainQuery();
    if (!t.hasTable()) return "数据库";
    std::string text = getKeyTbName().value_or("");
    if (t.heldRows() >= 2) text += "▶️";
    return text;
}

void XBrowserNavigation::drawRect(const Rect& dirtyRect) {
    auto list = listView();
    if (list && list->useSystemColorScheme) list->listColor = applicationListColor();
    XView::drawRect(dirtyRect);
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const int64_t background = list ? list->listColor.headerBackground : 0;
    const int64_t foreground = list ? list->listColor.headerForeground : 0;
    const Rect b = bounds();
    ctx->setFillColor(colorFromInteger(background));
    ctx->fillRect(b);
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName("Helvetica Neue", 14);
    attrs.foreground = colorFromInteger(foreground);
    attrs.paragraph.alignment = platform::TextAlignment::kCenter;
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kClipping;
    platform::AttributedString(title(), attrs)
        .drawInRect(*ctx, Rect(b.x(), b.y() + b.height() / 2 - 8, b.width(), b.height()));
}

// ---- column

void XBrowserPacket::initWithInView(const std::shared_ptr<platform::View>& view) {
    listView = std::make_shared<XListView>();
    listView->listStyleMask = 1;
    navigationView = std::make_shared<XBrowserNavigation>();
    navigationView->setListView(listView);
    if (view) {
        view->addSubview(listView);
        view->addSubview(navigationView);
    }
}

void XBrowserPacket::setHidden(bool hidden) {
    if (listView) listView->setHidden(hidden);
    if (navigationView) navigationView->setHidden(hidden);
}

// ---- browser

XBrowserView::XBrowserView() {}

std::shared_ptr<XBrowserPacket> XBrowserView::addColumn(int64_t width) {
    auto column = std::make_shared<XBrowserPacket>();
    // shared_from_this() needs a live shared owner; before that the column gets neither parent nor
    // target, so the methods that make the first column test for an owner beforehand. Callers must
    // run setListViewsPos() afterwards, as no frame is set here.
    column->initWithInView(weak_from_this().expired() ? nullptr : sharedView());
    column->width = width;
    column->listView->action_SelectedRowChanged = "doSelectChanged:";
    if (!weak_from_this().expired()) column->listView->actionTaget_SelectedRowChanged = shared_from_this();
    arrayNavigation.push_back(column);
    return column;
}

void XBrowserView::viewDidMoveToSuperview() {
    XView::viewDidMoveToSuperview();
    // The first column needs the browser as its parent and target: made once the browser is shared.
    if (arrayNavigation.empty() && !weak_from_this().expired()) {
        rootView = addColumn(90)->listView;
        setListViewsPos();
    }
}

void XBrowserView::initSql() {
    if (!rootView) return;
    // The list's own initSql() comes first, on a list that has no query yet; the root statement is
    // then set on that query.
    if (rootView->mainQueryIndex() < 0) rootView->initSql();
    rootView->mainQuery().setStatement(std::string(kRootQuery));
}

void XBrowserView::querySQL() {
    if (!rootView) return;
    if (rootView->mainQueryIndex() < 0) initSql();
    rootView->querySQL();
}

void XBrowserView::doSelectChanged(const std::shared_ptr<XListView>& list) {
    size_t k = 0;
    while (k < arrayNavigation.size() && arrayNavigation[k]->listView != list) ++k;
    if (!list || k == arrayNavigation.size()) return;
    auto& bar = *arrayNavigation[k]->navigationView;
    Text parent, tbName, keyField, key;
    // A bar with a path shows the rows of a table, so the next column lists what lies under that
    // table for the row's key. Without a path, as in the root column, the first cell names the
    // parent itself and no key is passed on.
    if (bar.path) {
        parent = bar.path;
        tbName = bar.getKeyTbName();
        keyField = list->getKeyFieldName();
        const Text value = keyField ? list->getCursorRowDataStringAtFieldName(*keyField) : std::nullopt;
        // The type code without its role bits (the key flag).
        const int64_t type = list->getDataTypeAtColumn(0) & 0xFFFF;
        // Code texts are texts too; a key that cannot stand in the statement leaves the next column empty.
        if (value &&
            (type == tables::kFieldChar || type == tables::kFieldText || type == tables::kFieldCCode)) {
            if (auto escaped = data::ZEDataProvider::escapeLiteral(*value)) key = "'" + *escaped + "'";
        } else if (value) {
            char* end = nullptr;
            (void)std::strtod(value->c_str(), &end);
            // strtod() must consume the text to its end, so "12.5" is taken and "12a" is not. An
            // empty text would pass that test too, hence the separate check.
            if (!value->empty() && end && *end == '\0') key = value;
        }
        if (!key) {
            HXLOG("browser: the key {} cannot be put in a statement", value.value_or("(none)"));
            // Those columns still belong to the formerly selected row, so they are hidden.
            for (size_t i = k + 1; i < arrayNavigation.size(); ++i) arrayNavigation[i]->setHidden(true);
            return;
        }
    } else {
        parent = list->getCursorRowDataStringAtColumn(0);
    }
    std::shared_ptr<XBrowserPacket> next;
    if (k + 1 < arrayNavigation.size()) {
        next = arrayNavigation[k + 1];
    } else {
        next = addColumn(182);
        // Hidden until doReceive() finds at least one table for it.
        next->setHidden(true);
        setListViewsPos();
    }
    auto& nextBar = *next->navigationView;
    // All four are set before the query: the statement is built from parentPath at once, and
    // fixedKey is read later, when the timer builds the list's statement.
    nextBar.parentPath = parent;
    nextBar.fixedTbName = tbName;
    nextBar.fixedKeyFieldName = keyField;
    nextBar.fixedKey = key;
    nextBar.querySubTables();
    // Columns further right depend on the former selection.
    for (size_t i = k + 2; i < arrayNavigation.size(); ++i) arrayNavigation[i]->setHidden(true);
}

void XBrowserView::setFrame(const Rect& frame) {
    XView::setFrame(frame);
    // A frame may be set before the view has a superview; whichever of this and
    // viewDidMoveToSuperview() first finds an owner makes the root column.
    if (!weak_from_this().expired() && arrayNavigation.empty()) rootView = addColumn(90)->listView;
    setListViewsPos();
}

void XBrowserView::setListViewsPos() {
    Rect b = bounds();
    if (bDrawBorder) b = Rect(b.x() + 1, b.y() + 1, b.width() - 2, b.height() - 2);
    double x = b.x();
    const double y = b.y(), h = b.height();
    for (const auto& column : arrayNavigation) {
        const double w = static_cast<double>(column->width);
        column->listView->setFrame(Rect(x, y + XBrowserNavigation::kHeight, w, h - y - XBrowserNavigation::kHeight));
        column->navigationView->setFrame(Rect(x + 1, y, w - 2, XBrowserNavigation::kHeight));
        // One point is left free for the separator drawRect() puts at the list's right edge: with
        // no border, a 90-wide first column is followed by one at 91.
        x += w + 1;
    }
    setNeedsDisplay(true);
    // The resize handles have moved with the columns.
    if (auto w = window()) w->invalidateCursorRectsForView(this);
}

Rect XBrowserView::handleRect(const XBrowserPacket& column) const {
    const Rect list = column.listView->frame();
    // The handle straddles the separator, from 2 points left of it to 1 right, and is only as tall
    // as the path bar.
    return Rect(list.maxX() - 2, 0, 3, XBrowserNavigation::kHeight);
}

void XBrowserView::resetCursorRects() {
    for (const auto& column : arrayNavigation) addCursorRect(handleRect(*column), platform::Cursor::kResizeLeftRight);
}

Point XBrowserView::local(const platform::Event& e) const { return convertPointFromView(e.locationInWindow, nullptr); }

void XBrowserView::mouseDown(const platform::Event& e) {
    adjustedPacket.reset();
    const Point p = local(e);
    for (const auto& column : arrayNavigation) {
        // The first handle under the point wins; while adjustedPacket is empty, mouseDragged()
        // does nothing.
        if (platform::pointInRectInclusive(p, handleRect(*column))) {
            adjustedPacket = column;
            break;
        }
    }
    ptDown = p;
}

void XBrowserView::mouseDragged(const platform::Event& e) {
    if (!adjustedPacket) return;
    const Point p = local(e);
    // Measured from the column's left edge rather than added up from moves, so repeated events
    // cannot drift. Columns to its right shift along, their widths unchanged.
    const int64_t width = static_cast<int64_t>(p.x - adjustedPacket->listView->frame().x());
    adjustedPacket->width = width <= kMinimumWidth - 1 ? kMinimumWidth : width;
    setListViewsPos();
}

void XBrowserView::mouseUp(const platform::Event& e) {
    (void)e;
    adjustedPacket.reset();
}

void XBrowserView::drawRect(const Rect& dirtyRect) {
    if (rootView && rootView->useSystemColorScheme) rootView->listColor = applicationListColor();
    XView::drawRect(dirtyRect);
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !rootView) return;
    const Rect b = bounds();
    ctx->setFillColor(colorFromInteger(rootView->listColor.headerBackground));
    ctx->fillRect(b);
    platform::BezierPath path;
    // Separators and border are gathered in one path and stroked once, all in the root list's
    // border colour.
    for (const auto& column : arrayNavigation) {
        const Rect list = column->listView->frame();
        path.moveTo({list.maxX(), 0});
        path.lineTo({list.maxX(), list.maxY()});
    }
    if (bDrawBorder) path.appendRect(b);
    path.setLineWidth(1);
    ctx->setStrokeColor(colorFromInteger(rootView->listColor.listBorderColor));
    path.stroke(*ctx);
}

}  // namespace xviews

