/*
 * Shows one answer row as captioned values, a cell per field name, and keeps the cells from one
 * answer to the next. querySQL commits the statement; doQuery then takes the answer, matches
 * fields to cells by name, makes cells for new names, points them at the table's change counters
 * and measures the panel. The timer ages the counters, and drawRect paints the cells with the
 * current fonts and colours. The answer, its table and the counter pointers belong together: once
 * the table is replaced, the pointers must be set again before anything draws. In a scroll wrapper
 * the measured size drives the document's frame.
 */
#include "xviews/XPanelView.h"

#include <algorithm>
#include <unordered_map>

#include "connect/DBTableField.h"
#include "platform/graphics/GraphicsContext.h"
#include "xbase/XActionPacket.h"
#include "xbase/XShellServices.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XKeyValueEntries.h"

namespace xviews {

using platform::Rect;

HX_CLASS(XPanelDataCell) {
    c.declare({
        property("isHideLabel", &XPanelDataCell::isHideLabel),
        property("tbField", &XPanelDataCell::tbField),
        property("splitX", &XPanelDataCell::splitX),
        property("cellItem", &XPanelDataCell::cellItem),
        property("cellData", &XPanelDataCell::cellData),
        property("rectCell", &XPanelDataCell::rectCell),
    });
}

// initSql passes the string doTimerRefresh to the shell as its callback, so that name must stay
// the same here and there.
HX_CLASS(XPanelView) {
    c.declare({
        property("borderType", &XPanelView::borderType),
        property("itemFont", &XPanelView::itemFont),
        property("itemFontSize", &XPanelView::itemFontSize),
        property("dataFont", &XPanelView::dataFont),
        property("dataFontSize", &XPanelView::dataFontSize),
        property("useSystemColorScheme", &XPanelView::useSystemColorScheme)
            .design("UseSystemColorScheme", "使用系统颜色"),
        property("gridStyleMask", &XPanelView::gridStyleMask),
        method("calcPanelSize", [](XPanelView& v) { return v.calcPanelSize(); }),
        method("setPanelSize", [](XPanelView& v) { v.setPanelSize(); }),
        method("doTimerRefresh", [](XPanelView& v) { v.doTimerRefresh(); }),
    });
}

HX_CLASS(XPanelScrollView) {
    c.declare({
        method("setDocumentViewFrame", [](XPanelScrollView& v) { v.setDocumentViewFrame(); }),
    });
}

// ---- colours

XPanelViewColor& applicationPanelColor() {
    // One object for the whole program, made at the first call and handed out by reference, so a
    // write through it changes what later readers get. The values run border, foreground,
    // background, grid.
    static XPanelViewColor color{0xFF888888, 0xFF000000, 0xFFFFFFFF, 0xFF888888};
    return color;
}

// Overwrites the shared default and asks for no redraw. A panel with useSystemColorScheme copies
// it in at its next drawRect; one without keeps the colours it has.
void SetXPanelColorScheme(int64_t scheme) {
    applicationPanelColor() = scheme == 0 || scheme == 10
                                  ? XPanelViewColor{0xFF888888, 0xFF000000, 0xFFFFFFFF, 0xFF888888}
                                  : XPanelViewColor{0xFF555555, 0xFFF0F0F0, 0xFF000000, 0xFF555555};
}

// ---- one cell

XPanelDataCell::XPanelDataCell()
    : cellItem(std::make_shared<XDataCell>()), cellData(std::make_shared<XDataCell>()) {}

// An absent title keeps the caption the cell already shows, while one that is present but empty
// clears it.
void XPanelDataCell::setItemTitle(const std::optional<std::string>& title) {
    if (title) cellItem->title = *title;
}

// The two flag arguments differ in origin: doQuery passes the flags of this one cell in the row as
// dataFlags and the attributes of its field as dataFlag, both narrowed to eight bits.
void XPanelDataCell::setData(const std::optional<std::string>& text, int8_t dataFlags, int64_t dataType,
                             int8_t dataFlag) {
    if (text) cellData->title = *text;
    cellData->dataFlags = dataFlags;
    cellData->dataType = dataType;
    cellData->dataFlag = dataFlag;
}

void XPanelDataCell::drawInView(const ZEUIColor_SDB* color, int64_t foreground) {
    const double x = rectCell.x(), y = rectCell.y(), w = rectCell.width(), h = rectCell.height();
    // A hidden caption leaves the value this whole rectangle, since only the caption's branch
    // narrows it.
    Rect value = rectCell;
    if (!(cellItem->masks & XDataCell::kHidden)) {
        // With the default rectangle 5, 5, 160, 20 and splitX 60 the caption spans x 5 to 65 and
        // the value gets the remaining 100 from x 65. A hidden value lets the caption run over all
        // 160.
        const double caption = (cellData->masks & XDataCell::kHidden) ? w : static_cast<double>(splitX);
        cellItem->setDefaultFont(fontItem_, foreground);
        cellItem->drawWithFrame(Rect(x, y, caption, h));
        value = Rect(x + caption, y, w - static_cast<double>(splitX), h);
    }
    if (!(cellData->masks & XDataCell::kHidden)) {
        cellData->setDefaultFont(fontData_, foreground);
        cellData->drawWithFrame(value, color);
    }
}

// ---- the panel

XPanelView::XPanelView() {
    registerKeyValueEntries(*this, {{"dbName", "md", "数据库名称"},
                                    {"tbName", "quote", "数据表名称"},
                                    {"ZelkCode", "600000.SH", "代码"}});
    // Gives the panel colours before its first drawing; with useSystemColorScheme off, drawRect
    // does not replace them.
    panelColor = applicationPanelColor();
    // drawRect carries this mode across each refresh of the colour set, so the choice made here
    // lasts.
    sdbColor.changeColorMode = 3;
}

// Leaves the shell's callbacks by raw pointer, as shared_from_this no longer works once the last
// owner is gone.
XPanelView::~XPanelView() {
    if (timerRegistered_)
        if (auto* shell = xbase::XShellServices::instance()) shell->removeObject(this);
}

void XPanelView::initSql() {
    initQueryPacket(std::string(kDefaultSQL), "XPan", "XPan");
    // The refresh tick ages the change counters.
    if (!timerRegistered_)
        if (auto* shell = xbase::XShellServices::instance()) {
            // The flag is set only after a shell was found, so a first call without one can be
            // made up by a later initSql, while repeated calls register no second timer.
            shell->addObjectCallback(shared_from_this(), "doTimerRefresh", 1000);
            timerRegistered_ = true;
        }
}

void XPanelView::querySQL() {
    const data::ZEQueryModel query = mainQuery();
    if (!query) return;
    query.commit(setSQLReceiveXActions(query.statement()));
}

// An unset tbField equals no name, so cells without a field are passed over. Among duplicates the
// first in packet order wins, the same choice doQuery makes.
std::shared_ptr<XPanelDataCell> XPanelView::cellForField(const std::string& name) const {
    if (!arrayObjects) return nullptr;
    for (const auto& packet : *arrayObjects) {
        auto cell = packet ? std::dynamic_pointer_cast<XPanelDataCell>(packet->object()) : nullptr;
        if (cell && cell->tbField == name) return cell;
    }
    return nullptr;
}

void XPanelView::doQuery(const data::ZEQueryModel& query) {
    // Answers of other queries are dropped here, so they cannot overwrite the cells.
    if (!query || !query.is(getMainQueryPacket())) return;
    query.takeAnswer(true);
    // Kept so that attachChangeCounters can look up columns after this call has returned.
    answer_ = query;
    // The cells point into the table's change counters: it is kept while they do.
    table_ = query.tableObject();
    if (!arrayObjects) arrayObjects.emplace();
    auto self = std::static_pointer_cast<platform::View>(shared_from_this());
    // The slot moves down for each field, whether or not that field needs a new cell, so a new
    // cell lands in the row of its field index: index 3 starts at y 5 + 3 * 20 = 65.
    Rect next(bounds().x() + 5, 5, 200, 20);
    const int64_t fields = query.fieldCount();
    // The answer's first row (table rows count from 1 in firstRow).
    const int64_t first = table_ ? std::max<int64_t>(0, query.firstRow() - 1) : 0;
    // Each field's cell (the first of its name) and each cell's packet (the last), found in one pass
    // instead of two searches of every packet per field.
    std::unordered_map<std::string, std::shared_ptr<XPanelDataCell>> cellByName;
    std::unordered_map<const XPanelDataCell*, std::shared_ptr<xbase::ZEUIDesignObjectPacket>> packetOf;
    for (const auto& p : *arrayObjects) {
        auto cell = p ? std::dynamic_pointer_cast<XPanelDataCell>(p->object()) : nullptr;
        if (!cell) continue;
        packetOf[cell.get()] = p;
        if (cell->tbField) cellByName.emplace(*cell->tbField, cell);
    }
    for (int64_t i = 0; i < fields; ++i) {
        const std::string name = query.fieldName(i, 0).value_or("");
        // The second argument picks the form of the name: 0 the one cells are matched by, -1 the
        // one shown as caption.
        const std::optional<std::string> display = query.fieldName(i, -1);
        auto found = cellByName.find(name);
        std::shared_ptr<XPanelDataCell> cell = found != cellByName.end() ? found->second : nullptr;
        std::shared_ptr<xbase::ZEUIDesignObjectPacket> packet;
        if (!cell) {
            cell = std::make_shared<XPanelDataCell>();
            // Joining cells_ keeps the cell alive and puts it in the list attachChangeCounters
            // walks; drawing and measuring go through the packet instead.
            cells_.push_back(cell);
            packet = std::make_shared<xbase::ZEUIDesignObjectPacket>();
            packet->setObject(cell);
            arrayObjects->push_back(packet);
            packet->setSuperView(self);
            packet->setRectFrame(next, self);
            cell->splitX = 60;
            // drawInView draws by rectCell while calcPanelSize measures the packet's rectFrame, so
            // both are given the same starting rectangle.
            cell->rectCell = next;
            // Entered at once so that a second field of the same name in this answer reuses the
            // cell; the later field is then written over the earlier one.
            cellByName.emplace(name, cell);
            packetOf[cell.get()] = packet;
        } else if (auto it = packetOf.find(cell.get()); it != packetOf.end()) {
            packet = it->second;
        }
        if (packet) packet->stringObjectName = name;
        cell->tbField = name;
        cell->setItemTitle(display);
        const connection::DBTableField* field = query.field(i);
        cell->setData(query.cellText(first, i), static_cast<int8_t>(query.cellFlags(first, i)), query.fieldType(i),
                      static_cast<int8_t>(field ? field->attrs : 0));
        next.origin.y += next.height();
    }
    // table_ was replaced above, so until this call the cells may still hold pointers into the
    // former table's counters. Nothing that reads them may be put in between.
    attachChangeCounters();
    // Follows the loop because cells made there can push the measured edges outwards.
    setPanelSize();
    setNeedsDisplay(true);
}

// The counters are one byte per field, reached by adding the column to the start of the buffer.
// Columns are looked up by name each time, since a field may sit elsewhere in another answer; a
// missing table, an unset field name or a column outside the answer all end in a null pointer.
void XPanelView::attachChangeCounters() {
    // Only the counters of the table kept here: the cells point into them.
    const uint8_t* counters = table_ && answer_.tableObject() == table_ ? answer_.changeCounters() : nullptr;
    for (const auto& cell : cells_) {
        const int64_t column = counters && cell->tbField ? answer_.columnOf(*cell->tbField) : -1;
        cell->setTimerChangeCount(column >= 0 && column < answer_.fieldCount()
                                      ? reinterpret_cast<const int8_t*>(counters + column)
                                      : nullptr);
    }
}

// Each tick ages the counters and redraws only when the query reports something in return, so an
// idle panel costs no drawing.
void XPanelView::doTimerRefresh() {
    if (!mainQuery().tickChangeCounters().empty()) setNeedsDisplay(true);
}

void XPanelView::setFrame(const Rect& frame) { XContainerView::setFrame(frame); }

// Takes the outermost right and bottom edges and adds a margin of 8. Three cells at x 5, 200 wide
// and 20 high, starting at y 5, 25 and 45, reach 205 and 65 and give 213 by 73; a panel with no
// packets gives 8 by 8.
Rect XPanelView::calcPanelSize() const {
    double right = 0, bottom = 0;
    if (arrayObjects)
        for (const auto& packet : *arrayObjects) {
            if (!packet) continue;
            right = std::max(right, packet->rectFrame.x() + packet->rectFrame.width());
            bottom = std::max(bottom, packet->rectFrame.y() + packet->rectFrame.height());
        }
    return Rect(0, 0, right + 8, bottom + 8);
}

// The wrapper is two levels up, since the scroll view puts its clip view between itself and the
// document.
bool XPanelView::insideScrollWrapper() const {
    auto clip = superview();
    auto outer = clip ? clip->superview() : nullptr;
    return dynamic_cast<XPanelScrollView*>(outer.get()) != nullptr;
}

void XPanelView::setPanelSize() {
    const Rect size = calcPanelSize();
    if (size == rectPanel) return;
    // Outside a wrapper the new size is only recorded here; the panel's own frame stays as it is.
    rectPanel = size;
    auto clip = superview();
    if (auto* wrapper = dynamic_cast<XPanelScrollView*>(clip ? clip->superview().get() : nullptr))
        wrapper->setDocumentViewFrame();
}

void XPanelView::drawRect(const Rect& dirtyRect) {
    XContainerView::drawRect(dirtyRect);
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (useSystemColorScheme) {
        panelColor = applicationPanelColor();
        // The panel's own mode and style mask are put aside because the assignment below replaces
        // the whole colour set with the application's.
        const int64_t mode = sdbColor.changeColorMode, style = sdbColor.styleMask;
        sdbColor = applicationSDBColor();
        sdbColor.changeColorMode = mode;
        sdbColor.styleMask = style;
    }
    ctx->setFillColor(colorFromInteger(panelColor.background));
    ctx->fillRect(bounds());
    const platform::Font item = platform::Font::fontWithName(itemFont.value_or("Helvetica Neue"),
                                                             static_cast<double>(itemFontSize));
    const platform::Font data = platform::Font::fontWithName(dataFont.value_or("Helvetica Neue"),
                                                             static_cast<double>(dataFontSize));
    // Counters are looked up again for every drawing: the table may have changed its fields.
    attachChangeCounters();
    if (arrayObjects)
        for (const auto& packet : *arrayObjects) {
            auto cell = packet ? std::dynamic_pointer_cast<XPanelDataCell>(packet->object()) : nullptr;
            if (!cell) continue;
            // Fonts are handed over at every drawing, so a changed font name or size shows at the
            // next one without touching the cells.
            cell->setItemFont(item);
            cell->setDataFont(data);
            cell->drawInView(&sdbColor, panelColor.foreground);
        }
    // Inside a wrapper the panel draws no border; it would scroll along with the content.
    if (borderType != 0 && !insideScrollWrapper()) {
        ctx->setStrokeColor(colorFromInteger(panelColor.borderColor));
        ctx->setLineWidth(1);
        ctx->strokeRect(bounds());
    }
}

// ---- the scroll wrapper

XPanelScrollView::XPanelScrollView() : panel_(std::make_shared<XPanelView>()) { setAutoresizingMask(0); }

// The document's least size comes from this view's bounds, so a resize must lay it out again,
// after the base call has made those bounds current.
void XPanelScrollView::setFrame(const Rect& frame) {
    ScrollView::setFrame(frame);
    setDocumentViewFrame();
}

void XPanelScrollView::setDocumentViewFrame() {
    // The scrollers and the document need the view owned, so they join at the first layout.
    if (weak_from_this().expired()) return;
    // Needed once: from then on the panel is the document and later calls only resize it.
    if (documentView() != panel_) {
        setHasVerticalScroller(true);
        setHasHorizontalScroller(true);
        setDocumentView(panel_);
    }
    const Rect size = panel_->calcPanelSize();
    // Each side is decided by itself: a measured 213 by 73 in bounds of 300 by 50 gives a panel of
    // 300 by 73.
    panel_->setFrame(Rect(0, 0, std::max(size.width(), bounds().width()), std::max(size.height(), bounds().height())));
}

void XPanelScrollView::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !panel_) return;
    ctx->setFillColor(colorFromInteger(panel_->panelColor.borderColor));
    ctx->fillRect(bounds());
}

// Goes through the panel's own coordinates: p first becomes a point of this view, then loses the
// panel's origin as seen here. With the view at 100, 50, the panel scrolled to origin 0, -30 and
// no flipping between them, p 110, 60 becomes 10, 10 and then 10, 40 in the panel. Without a
// superview the frame origin is subtracted instead, and without a clip view the panel's origin is
// added back.
platform::Point XPanelScrollView::toPanelSuperview(const platform::Point& p) const {
    auto super = superview();
    platform::Point q = super ? convertPointFromView(p, super.get()) : p - frame().origin;
    auto clip = panel_->superview();
    const platform::Point origin =
        clip ? convertPointFromView(panel_->frame().origin, clip.get()) : panel_->frame().origin;
    // The panel converts from its superview itself: hand it the point as its superview has it.
    const platform::Point inPanel = q - origin;
    return clip ? panel_->convertPointToView(inPanel, clip.get()) : inPanel + panel_->frame().origin;
}

// Handing p on unconverted would miss by this view's origin and the scroll offset.
std::shared_ptr<xbase::ZEUIDesignObjectPacket> XPanelScrollView::getDesignObjecPacketAtPoint(const platform::Point& p,
                                                                                            bool onlyView) {
    return panel_->getDesignObjecPacketAtPoint(toPanelSuperview(p), onlyView);
}

bool XPanelScrollView::addSelectedObjects(Packets& list, const platform::Point& p) {
    return panel_->addSelectedObjects(list, toPanelSuperview(p));
}

}  // namespace xviews
