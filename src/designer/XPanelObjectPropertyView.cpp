// The designed data panel's page: panel look, cell rows for one cell or all, boxes and arrangements.
#include "designer/XPanelObjectPropertyView.h"

#include <algorithm>
#include <cmath>

#include "designer/DesignDrawing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Event.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XPanelView.h"

namespace designer {

using platform::Rect;
using xviews::XDataCell;
using xviews::XPanelDataCell;
using xviews::XPanelView;

namespace {

// Ties a check row to its bit in a part's masks. setObjectData and doSetProperty walk the same
// tables, so loading and storing cover the same switches.
struct MaskRow {
    const char* key;
    int64_t bit;
};
// The caption part's switches; the value part has no hide row.
constexpr MaskRow kItemMasks[] = {{"HideItem", XDataCell::kHidden},
                                  {"DrawLabelForeground", XDataCell::kDrawForeground},
                                  {"DrawLabelBackground", XDataCell::kDrawBackground},
                                  {"LabelDefaultFont", XDataCell::kDefaultFont},
                                  {"LabelAutoSizeFont", XDataCell::kAutoSizeFont}};
// The bits are those of the caption table: caption and value are both XDataCell objects with a
// mask word each, and only the row keys have to differ.
constexpr MaskRow kDataMasks[] = {{"DrawDataForeground", XDataCell::kDrawForeground},
                                  {"DrawDataBackground", XDataCell::kDrawBackground},
                                  {"DataDefaultFont", XDataCell::kDefaultFont},
                                  {"DataAutoSizeFont", XDataCell::kAutoSizeFont}};

// Null for an empty packet and for objects in the panel that are not data cells; dataCellPackets
// filters by this.
std::shared_ptr<XPanelDataCell> cellOf(const ZEUIDesignObjectView::Packet& packet) {
    return packet ? std::dynamic_pointer_cast<XPanelDataCell>(packet->object()) : nullptr;
}

// Rows of one part (caption or value) of a cell.
struct PartKeys {
    const char* foreground;
    const char* background;
    const char* font;
};
// With the keys in a record, one lambda can load or store either part of a cell.
constexpr PartKeys kItemKeys{"LabelForeground", "LabelBackground", "LabelFont"};
constexpr PartKeys kDataKeys{"DataForeground", "DataBackground", "DataFont"};

}  // namespace

HX_CLASS(XPanelObjectPropertyView) {
    using Sender = std::shared_ptr<platform::Object>;
    // The names must match the strings passed to setAction in setClass, by which the two pop-ups
    // reach these methods.
    c.declare({
        method("doChangeField:", [](XPanelObjectPropertyView& v, Sender s) { v.doChangeField(s); }),
        method("doArrange:", [](XPanelObjectPropertyView& v, Sender s) { v.doArrange(s); }),
    });
}

// allCell_ is a template that belongs to no panel. It stands in for the chosen cell while "全部" is
// selected, and its packet carries the size that setAllCell hands out. The rows themselves are
// built in setClass.
XPanelObjectPropertyView::XPanelObjectPropertyView() : allCell_(std::make_shared<XPanelDataCell>()) {
    allCellPacket_ = std::make_shared<xbase::ZEUIDesignObjectPacket>();
    allCellPacket_->setObject(allCell_);
}

// Builds the rows on the first call only; later calls just reach the base. It has to run before
// setObject is given an object, because setObject uses buttonField_ without testing it.
void XPanelObjectPropertyView::setClass(const platform::Class* viewClass,
                                        const platform::Class* propertyClass) {
    ZEUIDesignObjectView::setClass(viewClass, propertyClass);
    if (built_) return;
    built_ = true;
    const double y = static_cast<double>(setY);
    labelWidth = 0;
    addCheck("UseSystemColorScheme", std::nullopt, declaredTitle(XPanelView::staticClass(), "UseSystemColorScheme"),
             {16, y, 256, 20});
    addCheck("Border", std::nullopt, "边框", {16, y + 24, 82, 20});
    addColor("BorderColor", std::nullopt, {68, y + 24, 40, 20});
    labelWidth = 60;
    addColor("Foreground", "前景", {128, y + 24, 100, 20});
    addColor("Background", "背景", {128, y + 48, 100, 20});
    labelWidth = 32;
    // addPopUp's result is cast without a check and kept, since the handlers read the selected
    // index from the control itself.
    buttonField_ = std::static_pointer_cast<platform::ComboBox>(
        addPopUp("FieldID", "字段", {"全部"}, {16, y + 80, 200, 20}));
    buttonField_->setAction("doChangeField:");
    labelWidth = 0;
    // Caption rows stand in the left column from x = 16 and value rows in the right one from x =
    // 132, on the same lines. The top line differs: the value side has only a heading there.
    addMaskCheck("HideItem", std::nullopt, "隐藏项目名称", XDataCell::kHidden, {16, y + 104, 108, 20});
    addEditText("ItemName", std::nullopt, {124, y + 104, 108, 20});
    addMaskCheck("DrawLabelForeground", std::nullopt, "前景", XDataCell::kDrawForeground,
                 {16, y + 126, 46, 20});
    addColor("LabelForeground", std::nullopt, {70, y + 126, 32, 20});
    addMaskCheck("DrawLabelBackground", std::nullopt, "背景", XDataCell::kDrawBackground,
                 {16, y + 148, 46, 20});
    addColor("LabelBackground", std::nullopt, {70, y + 148, 32, 20});
    addMaskCheck("LabelDefaultFont", std::nullopt, "缺省字体", XDataCell::kDefaultFont,
                 {16, y + 170, 108, 20});
    addMaskCheck("LabelAutoSizeFont", std::nullopt, "自动字体大小", XDataCell::kAutoSizeFont,
                 {16, y + 192, 108, 20});
    addFont("LabelFont", std::nullopt, {16, y + 214, 108, 20});
    addLabel("DataItemMark", "项目数据", "项目数据", {132, y + 104, 108, 20});
    addMaskCheck("DrawDataForeground", std::nullopt, "前景", XDataCell::kDrawForeground,
                 {132, y + 126, 46, 20});
    addColor("DataForeground", std::nullopt, {186, y + 126, 32, 20});
    addMaskCheck("DrawDataBackground", std::nullopt, "背景", XDataCell::kDrawBackground,
                 {132, y + 148, 46, 20});
    addColor("DataBackground", std::nullopt, {186, y + 148, 32, 20});
    addMaskCheck("DataDefaultFont", std::nullopt, "缺省字体", XDataCell::kDefaultFont,
                 {132, y + 170, 108, 20});
    addMaskCheck("DataAutoSizeFont", std::nullopt, "自动字体大小", XDataCell::kAutoSizeFont,
                 {132, y + 192, 108, 20});
    addFont("DataFont", std::nullopt, {132, y + 214, 108, 20});
    labelWidth = 56;
    addEditInteger("SplitX", "名称宽度", {13, y + 238, 100, 20});
    addColor("GridColor", "边框颜色", {132, y + 238, 100, 20});
    // The two boxes are not rows: drawRect paints them and mouseDown tests them, so the page keeps
    // their rectangles itself. They end at y + 298, above the size fields at y + 306.
    rectLabelBorder_ = {16, y + 266, 108, 32};
    rectDataBorder_ = {132, y + 266, 108, 32};
    calcViewSize(rectDataBorder_);
    labelWidth = 58;
    addEditFloat("Width", "Width", {8, y + 306, 110, 22});
    addEditFloat("Height", "Height", {126, y + 306, 110, 22});
    buttonArrange_ = std::static_pointer_cast<platform::ComboBox>(
        addPopUp("Arrange", "单元排列", {"none", "排成一列", "排成两列（列排）", "排成两列（行排）"},
                 {8, y + 334, 200, 20}));
    buttonArrange_->setAction("doArrange:");
    // Hidden until setObject finds that the whole panel and not a single cell is being edited.
    setHidden(true, "Arrange");
    addSDBColor("SDBColor", std::nullopt, {8, y + 362});
    labelWidth = 80;
    // Depends on the two box rectangles set above.
    computeAlignmentRects();
}

// The inspected object may be the scroll view around a panel, one of its cells or the panel
// itself. For a cell the panel is found as the packet's superview. With no object, or one of
// another kind, the result is null.
std::shared_ptr<XPanelView> XPanelObjectPropertyView::getXPanelView() const {
    auto object = objectPacket_ ? objectPacket_->object() : nullptr;
    if (!object) return nullptr;
    if (auto wrapper = std::dynamic_pointer_cast<xviews::XPanelScrollView>(object))
        return wrapper->xPanelView();
    if (std::dynamic_pointer_cast<XPanelDataCell>(object))
        return std::dynamic_pointer_cast<XPanelView>(objectPacket_->superView());
    return std::dynamic_pointer_cast<XPanelView>(object);
}

// The chosen cell, or the template while none is chosen. Loading, storing, painting and clicking
// all go through here, so they agree on what is being edited.
std::shared_ptr<XPanelDataCell> XPanelObjectPropertyView::editedCell() const {
    auto cell = cellOf(setCellPacket_);
    return cell ? cell : allCell_;
}

// Keeps the order of the panel's own array. That order matters: doChangeField picks by position
// and the arrangements place cells in this sequence.
std::vector<ZEUIDesignObjectView::Packet> XPanelObjectPropertyView::dataCellPackets(
    const XPanelView& panel) const {
    std::vector<Packet> out;
    if (const auto& objects = panel.getArrayObjects())
        for (const auto& p : *objects)
            if (cellOf(p)) out.push_back(p);
    return out;
}

// Fills the panel rows, rebuilds the field list, loads the template from the first cell that
// matches a field and finds out whether the packet is one of the cells. Only then can
// setObjectData fill the cell rows, because editedCell depends on setCellPacket_.
void XPanelObjectPropertyView::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    if (!packet || !packet->object()) return;
    auto panel = getXPanelView();
    if (panel) {
        loadDeclaredRows(XPanelView::staticClass(), *panel);
        setIntegerValue(panel->borderType != 0 ? 1 : 0, "Border");
        setColorValue(panel->panelColor.borderColor, "BorderColor");
        setColorValue(panel->panelColor.foreground, "Foreground");
        setColorValue(panel->panelColor.background, "Background");
        setSDBColorValue(panel->sdbColor, "SDBColor");
    }
    setCellPacket_ = nullptr;
    buttonField_->removeAllItems();
    buttonField_->addItemWithObjectValue("全部");
    // Stands in for a missing panel and has to report no fields then, because the loop below
    // dereferences panel.
    const data::ZEQueryModel table = panel ? panel->mainQuery() : data::ZEQueryModel();
    // True once the template has its values from the first matched cell.
    bool primed = false;
    for (int64_t j = 0; j < table.fieldCount(); ++j) {
        // Item 0 is "全部", so field j becomes item j + 1. The name shown and the name used for
        // matching come from different calls of fieldName.
        buttonField_->addItemWithObjectValue(table.fieldName(j, -1).value_or(""));
        // Template and cell are both settled; the loop goes on just to list the remaining fields.
        if (primed && setCellPacket_) continue;
        // Cells are matched to fields by the rule the panel itself uses.
        const std::string name = table.fieldName(j, 0).value_or("");
        for (const auto& p : dataCellPackets(*panel)) {
            auto cell = cellOf(p);
            if (cell->tbField != name) continue;
            if (!primed) {
                // The template takes over size and look, so that the page shows real values when
                // all cells are edited together. Here and in setAllCell, the argument of
                // setCellPropertyTo is the part the properties come from.
                allCell_->rectCell = cell->rectCell;
                allCell_->cellItem->setCellPropertyTo(*cell->cellItem);
                allCell_->cellData->setCellPropertyTo(*cell->cellData);
                primed = true;
            }
            // Compares the packets themselves, not their contents: the inspected object has to be
            // this very entry of the panel.
            if (!setCellPacket_ && p == packet) {
                setCellPacket_ = p;
                setIntegerValue(j + 1, "FieldID");
            }
            break;
        }
    }
    // Arranging moves every cell, so it is offered only when no single cell is chosen.
    if (setCellPacket_) {
        setHidden(true, "Arrange");
    } else {
        setIntegerValue(0, "Arrange");
        setIntegerValue(0, "FieldID");
        setHidden(false, "Arrange");
    }
    setObjectData();
}

// Loads the cell rows from the chosen cell or the template. Callers must settle setCellPacket_
// first, as setObject and doChangeField do.
void XPanelObjectPropertyView::setObjectData() {
    auto cell = editedCell();
    setStringValue(cell->cellItem->title, "ItemName");
    for (const auto& m : kItemMasks) setIntegerValue(cell->cellItem->masks, m.key);
    for (const auto& m : kDataMasks) setIntegerValue(cell->cellData->masks, m.key);
    auto fillPart = [&](const XDataCell& part, const PartKeys& keys) {
        setColorValue(part.foreground, keys.foreground);
        setColorValue(part.background, keys.background);
        setFontName(part.fontName, part.fontSize, keys.font);
    };
    fillPart(*cell->cellItem, kItemKeys);
    fillPart(*cell->cellData, kDataKeys);
    setIntegerValue(cell->splitX, "SplitX");
    setColorValue(cell->cellItem->gridColor, "GridColor");
    // The size fields show the size they would change.
    setFloatValue(cell->rectCell.width(), "Width");
    setFloatValue(cell->rectCell.height(), "Height");
    // The two boxes are painted from the cell's masks, so a change of cell needs a repaint even if
    // no row changed.
    setNeedsDisplay(true);
}

// Unlike the other pages, this one reads back nearly all its rows on each edit. That works because
// the rows were filled from the same panel and cell, so untouched rows return what is already
// there. The key matters for panel rows, which stop early, and for the size.
ZEUIDesignObjectView::Row XPanelObjectPropertyView::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    // A null objectPacket_ gives no panel, so this test also covers the packet's use below.
    auto panel = getXPanelView();
    if (!panel) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    if (!row) return nullptr;
    const std::string& key = row->key;
    auto wrapper = std::dynamic_pointer_cast<xviews::XPanelScrollView>(objectPacket_->object());

    // The panel; the data-value colours keep the four changed colours the block does not show.
    storeDeclaredRow(XPanelView::staticClass(), *panel, row);
    panel->borderType = getIntegerValue("Border") ? 2 : 0;
    // The scroll view around the panel has a border setting of its own, which has to follow the
    // panel's.
    if (wrapper) wrapper->borderType = panel->borderType;
    panel->panelColor.borderColor = getColorValue("BorderColor");
    panel->panelColor.foreground = getColorValue("Foreground");
    panel->panelColor.background = getColorValue("Background");

    // A panel row leaves the cells as they are: with "全部" the template would restyle every cell.
    const bool panelRow = key == "UseSystemColorScheme" || key == "Border" || key == "BorderColor" ||
                          key == "Foreground" || key == "Background" || isSDBColor("SDBColor", key);
    panel->sdbColor = getSDBColorValue("SDBColor", panel->sdbColor);
    if (panelRow) {
        setNeedsDisplay(true);
        if (wrapper) wrapper->setNeedsDisplay(true);
        redrawPanel(*panel);
        return nullptr;
    }

    // The cell (or the template).
    auto cell = editedCell();
    // Without a value in the row the title stays as it is.
    if (auto title = getStringValue("ItemName")) cell->cellItem->title = *title;
    cell->cellItem->gridColor = getColorValue("GridColor");
    // One row serves both parts, so caption and value are kept at the same border colour.
    cell->cellData->gridColor = cell->cellItem->gridColor;
    // The result of each call is the input of the next, which gathers all the switches in one mask
    // word.
    for (const auto& m : kItemMasks) cell->cellItem->masks = getMaskValue(m.key, cell->cellItem->masks);
    for (const auto& m : kDataMasks) cell->cellData->masks = getMaskValue(m.key, cell->cellData->masks);
    auto applyPart = [&](XDataCell& part, const PartKeys& keys) {
        part.foreground = getColorValue(keys.foreground);
        part.background = getColorValue(keys.background);
        // The name is passed on even when it is unset, in contrast to the label page, which falls
        // back to the old name.
        part.fontName = getFontNSName(keys.font);
        part.fontSize = getFontSize(keys.font);
    };
    applyPart(*cell->cellItem, kItemKeys);
    applyPart(*cell->cellData, kDataKeys);
    cell->splitX = getIntegerValue("SplitX");

    // The size.
    const bool width = key == "Width", height = key == "Height";
    if (setCellPacket_) {
        if (width || height) {
            // Starts from the present frame, so the origin and the other dimension stay. A width
            // of 120 turns a 100 by 24 frame into 120 by 24.
            Rect frame = setCellPacket_->getRectFrame();
            if (width) frame.size.width = getFloatValue(key);
            if (height) frame.size.height = getFloatValue(key);
            setCellPacket_->setRectFrame(frame, panel);
            // Works from the frame, so it must follow setRectFrame.
            setCellPacket_->calcEdgeValueFromFrame();
        }
    } else {
        if (width) allCell_->setCellWidth(getFloatValue(key));
        if (height) allCell_->setCellHeight(getFloatValue(key));
        // Has to come before setAllCell, which reads the new width or height from this packet.
        allCellPacket_->rectFrame = allCell_->rectCell;
        // The row tells setAllCell what to hand on: the split, one dimension, or the look of both
        // parts.
        setAllCell(row);
    }

    setNeedsDisplay(true);
    if (wrapper) wrapper->setNeedsDisplay(true);
    redrawPanel(*panel);
    return nullptr;
}

// Spreads the template over all data cells and returns at once while a single cell is chosen, so
// callers need not test for that. A null row gives an empty key, which falls through to copying
// both parts, as mouseDown needs.
void XPanelObjectPropertyView::setAllCell(const Row& row) {
    auto panel = getXPanelView();
    if (!panel || setCellPacket_) return;
    const std::string key = row ? row->key : std::string();
    for (const auto& p : dataCellPackets(*panel)) {
        auto cell = cellOf(p);
        if (key == "SplitX") {
            cell->splitX = allCell_->splitX;
        } else if (key == "Width" || key == "Height") {
            // Changes one dimension and keeps the rest of each frame. At a new width of 120, cells
            // of 100 by 24 and 80 by 40 become 120 by 24 and 120 by 40.
            Rect frame = p->getRectFrame();
            if (key == "Width")
                frame.size.width = allCellPacket_->rectFrame.width();
            else
                frame.size.height = allCellPacket_->rectFrame.height();
            p->setRectFrame(frame, panel);
            // The size is held twice, in the packet's frame and in the cell, and both have to
            // agree.
            if (key == "Width")
                cell->setCellWidth(allCell_->rectCell.width());
            else
                cell->setCellHeight(allCell_->rectCell.height());
        } else {
            cell->cellItem->setCellPropertyTo(*allCell_->cellItem);
            cell->cellData->setCellPropertyTo(*allCell_->cellData);
        }
    }
}

// "LabelFont" stands for the caption and "DataFont" for the value; other rows are ignored. With a
// cell chosen, just that part of it changes, and the setAllCell call below returns without doing
// anything.
void XPanelObjectPropertyView::changeFont() {
    auto row = doChangeFont();
    auto panel = getXPanelView();
    if (!row || !panel) return;
    const bool label = row->key == "LabelFont", data = row->key == "DataFont";
    if (!label && !data) return;
    const auto name = getFontNSName(row->key);
    const int64_t size = getFontSize(row->key);
    if (auto cell = cellOf(setCellPacket_)) {
        XDataCell& part = label ? *cell->cellItem : *cell->cellData;
        part.fontName = name;
        part.fontSize = size;
    } else if (label) {
        panel->itemFont = name;
        panel->itemFontSize = size;
    } else {
        panel->dataFont = name;
        panel->dataFontSize = size;
    }
    setAllCell(row);
    redrawPanel(*panel);
}

// Action of the field pop-up. It settles which cell is edited and then reloads the cell rows; the
// panel rows stay as they are.
void XPanelObjectPropertyView::doChangeField(const std::shared_ptr<platform::Object>& sender) {
    auto panel = getXPanelView();
    const int64_t index = buttonField_ ? buttonField_->indexOfSelectedItem() : 0;
    (void)sender;
    setIntegerValue(index, "FieldID");
    // Cleared first, so item 0, a missing panel or a number beyond the last cell all lead back to
    // the template. Item 3 picks cells[2].
    setCellPacket_ = nullptr;
    if (panel && index > 0) {
        const auto cells = dataCellPackets(*panel);
        if (index <= static_cast<int64_t>(cells.size()))
            setCellPacket_ = cells[static_cast<size_t>(index - 1)];
    }
    // Arranging moves all cells: offered only with "全部".
    setHidden(static_cast<bool>(setCellPacket_), "Arrange");
    setObjectData();
}

// The numbers follow the order of the items given to addPopUp in setClass. Item 0, "none", moves
// nothing.
void XPanelObjectPropertyView::doArrange(const std::shared_ptr<platform::Object>& sender) {
    (void)sender;
    const int64_t item = buttonArrange_ ? buttonArrange_->indexOfSelectedItem() : 0;
    setIntegerValue(item, "Arrange");
    if (item == 1)
        arrangeOneColumn();
    else if (item == 2)
        arrangeTowVertColumn();
    else if (item == 3)
        arrangeHoriVertColumn();
}

// Stacks the cells at the left edge and keeps their sizes. Heights of 20, 30 and 20 give y = 0, 20
// and 50.
void XPanelObjectPropertyView::arrangeOneColumn() {
    auto panel = getXPanelView();
    if (!panel) return;
    double y = 0;
    for (const auto& p : dataCellPackets(*panel)) {
        const Rect f = p->getRectFrame();
        p->setRectFrame({0, y, f.width(), f.height()}, panel);
        y += f.height();
    }
    redrawPanel(*panel);
}

// Fills the left column first, then the right one. With five cells half is 2, so cells 0 and 1 go
// left and cells 2 to 4 go right.
void XPanelObjectPropertyView::arrangeTowVertColumn() {
    auto panel = getXPanelView();
    if (!panel) return;
    const auto cells = dataCellPackets(*panel);
    // The split counts the data cells only: other objects in the panel are not placed.
    const size_t half = cells.size() / 2;
    double y = 0, x2 = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        const Rect f = cells[k]->getRectFrame();
        // The first cell's width sets the start of the right column, without its fraction: 100.7
        // gives 100. A wider cell further down the left column does not move it.
        if (k == 0) x2 = std::trunc(f.width());
        // The right column starts again at the top.
        if (k == half) y = 0;
        cells[k]->setRectFrame({k < half ? 0 : x2, y, f.width(), f.height()}, panel);
        y += f.height();
    }
    redrawPanel(*panel);
}

// Places the cells in reading order, two to a line. Heights of 20, 30 and 25 put the first two at
// y = 0 and the third at y = 30.
void XPanelObjectPropertyView::arrangeHoriVertColumn() {
    auto panel = getXPanelView();
    if (!panel) return;
    const auto cells = dataCellPackets(*panel);
    double y = 0, x2 = 0, rowHeight = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
        const Rect f = cells[k]->getRectFrame();
        if (k == 0) x2 = std::trunc(f.width());
        // A right-hand cell sits beside its left-hand neighbour; the next pair starts below the taller.
        cells[k]->setRectFrame({k % 2 ? x2 : 0, y, f.width(), f.height()}, panel);
        rowHeight = std::max(rowHeight, f.height());
        // An odd index is a right-hand cell and closes its line; the last cell closes one too,
        // even without a neighbour.
        if (k % 2 || k + 1 == cells.size()) {
            y += rowHeight;
            rowHeight = 0;
        }
    }
    redrawPanel(*panel);
}

// Callers have just moved, resized or restyled cells, so the panel's size is settled before it is
// marked for redrawing.
void XPanelObjectPropertyView::redrawPanel(XPanelView& panel) {
    panel.setPanelSize();
    panel.setNeedsDisplay(true);
}

// Centres a 90 by 17 area in each box. In a box of 108 by 32 that leaves 9 on the left and right
// and 7.5 above and below.
void XPanelObjectPropertyView::computeAlignmentRects() {
    auto centred = [](const Rect& box) {
        return Rect{box.x() + (box.width() - 90) / 2, box.y() + (box.height() - 17) / 2, 90, 17};
    };
    rectAlignmentLabel_ = centred(rectLabelBorder_);
    rectAlignmentData_ = centred(rectDataBorder_);
}

void XPanelObjectPropertyView::drawRect(const Rect& dirty) {
    ZEUIDesignObjectView::drawRect(dirty);
    // Before setClass has run, the boxes have no rectangles to paint.
    if (!built_) return;
    computeAlignmentRects();
    if (!imageLoaded_) {
        imageAlignment_ = designImage("alignment.png");
        // Set whatever designImage returned, so the image is asked for just once.
        imageLoaded_ = true;
    }
    auto cell = editedCell();
    // Both boxes show the masks of the cell being edited, or of the template under "全部".
    cell->cellItem->drawMasksInRect(rectLabelBorder_, rectAlignmentLabel_, imageAlignment_);
    cell->cellData->drawMasksInRect(rectDataBorder_, rectAlignmentData_, imageAlignment_);
}

// Handles clicks in the two boxes, the one part of the page that is not made of controls. A hit is
// followed by the same spreading and redrawing as an edited row.
void XPanelObjectPropertyView::mouseDown(const platform::Event& e) {
    auto panel = getXPanelView();
    if (!panel) return;
    // The boxes are kept in the page's coordinates, so the window position has to be converted
    // before the test.
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    auto cell = editedCell();
    // The value box is tested only if the caption box was missed, so one click reaches at most one
    // part.
    const bool hit = cell->cellItem->hittestMasks(rectLabelBorder_, rectAlignmentLabel_, p) ||
                     cell->cellData->hittestMasks(rectDataBorder_, rectAlignmentData_, p);
    if (!hit) return;
    // There is no row behind a click; null makes setAllCell copy the look of both parts to every
    // cell when the template was hit.
    setAllCell(nullptr);
    setNeedsDisplay(true);
    redrawPanel(*panel);
}

}  // namespace designer
