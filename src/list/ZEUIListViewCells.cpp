// The cell store: one cell per visible row slot for every leaf column, placed on screen, filled from
// the data source, hit-tested; and the embedded controls of "widgets" cells.
#include <algorithm>

#include "cells/CellSupport.h"
#include "cells/ZELinkCell.h"
#include "cells/ZEStyleCell.h"
#include "cells/ZETextCell.h"
#include "cells/ZETreeNodeCell.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataValue.h"
#include "list/ZEUIListView.h"
#include "page/ZELayoutLoader.h"
#include "platform/AppLog.h"
#include "platform/foundation/XMLDocument.h"
#include "widgets/PropertySetting.h"

namespace list {

using platform::Point;
using platform::Rect;
using platform::Value;
using CellRef = ZEUIListView::CellRef;
using CellArray = ZEUIListView::CellArray;

// Builds one cell in layers: the column's fixed values go to the factory, then come the list's
// defaults, the settings of the column's type and last the page's style sheet. A null return means
// the factory made no cell for the type, a case makeCellOrText handles. The list must already be
// owned by a shared pointer, since the cell takes its owner through shared_from_this().
CellRef ZEUIListView::createCellWithColumn(const ZEColumn& column) {
    platform::Dictionary props;
    // In a "widgets" column the entry of the same name is the XML of a control, not a cell
    // property. It is kept out here and turned into a control further down.
    if (column.propCellValues)
        for (const auto& [prop, value] : *column.propCellValues)
            if (prop != "widgets" || column.type != "widgets") props.setObject(Value(value), prop);
    CellRef cell = cells::ZEBaseCell::cellWithType(column.type, props);
    if (!cell) return nullptr;
    cell->ownerView = std::dynamic_pointer_cast<widgets::ZEUIView>(shared_from_this());
    cell->bfillbgcolor = false;
    cell->datatag = tagname().value_or("") + ".data";
    if (dataInvalidFlag) cell->dataInvalidFlag = *dataInvalidFlag;
    cell->backcolor = 0;
    cell->horalign = column.alignCode();
    if (auto text = std::dynamic_pointer_cast<cells::ZETextCell>(cell)) {
        if (appearance().font) text->setTextfont(*appearance().font);
        text->setFontsize(fontsize());
        // Wrapping and growing rows go together: measureVisibleRows can only find a taller row if
        // the text is allowed to break into lines.
        text->multiline = autorowheight;
        // A one-line text too wide for its column ends in an ellipsis rather than a clipped glyph.
        if (!column.propCellValues || !column.propCellValues->find("ellipsis")) text->ellipsis = !autorowheight;
    }
    // These paddings are set after the factory has seen the column's fixed values, so they win at
    // first. setCellValue writes the fixed values again on each fill, and a padding given there
    // then replaces these.
    if (column.type == "text") {
        cell->paddingbottom = 0;
        cell->paddingtop = 0;
        cell->paddingleft = 6;
        cell->paddingright = 3;
        // A text cell takes the list's remindmode only while updateflash() is on and remindarea is
        // 0; otherwise it keeps the mode it was made with.
        if (updateflash() && remindarea == 0) cell->remindMode = remindmode;
        if (auto text = std::dynamic_pointer_cast<cells::ZETextCell>(cell))
            text->flagPos = column.flagPos ? column.flagPos->posflag : 0;
    } else if (column.type == "treenode") {
        if (auto tree = std::dynamic_pointer_cast<cells::ZETreeNodeCell>(cell)) {
            // Nodes of a check tree start in state 1. Later states come from toggleTreeCheckAtRow
            // when mouseUp finds the check area hit.
            if (treecheck) tree->checkState = 1;
            if (tree->shownmode && tree->shownmode->isNavigation()) {
                tree->paddingleft = 0;
                tree->paddingright = 18;
            }
        }
    } else if (column.type == "style") {
        if (auto style = std::dynamic_pointer_cast<cells::ZEStyleCell>(cell)) {
            style->setDivisor(formatDivisor);
            style->setDecimalDigits(formatDecimalDigits_);
        }
    } else if (column.type == "widgets") {
        if (auto control = std::dynamic_pointer_cast<cells::ZEControlCell>(cell)) {
            const std::string* xml = column.propCellValues ? column.propCellValues->find("widgets") : nullptr;
            control->widgets = xml ? std::optional<std::string>(*xml) : std::nullopt;
            control->sharedWidgets = column.sharedWidgets;
            std::shared_ptr<widgets::ZEUIView> widget;
            // With sharedWidgets the whole column uses one control, kept under the column's name;
            // otherwise each cell gets its own, so 20 slots parse the XML 20 times. If the shared
            // control could not be made, its entry stays null and the next cell of the column
            // tries again.
            if (column.sharedWidgets) {
                auto& shared = dictUnitaryWidgets_[column.nameText()];
                if (!shared && xml) {
                    shared = createWidgetsWithData(*xml);
                    // A shared control belongs to no row yet, so it stays hidden until mouseDown
                    // or editKeyDown shows it through a cell.
                    if (shared) shared->setHidden(true);
                }
                widget = shared;
            } else if (xml) {
                widget = createWidgetsWithData(*xml);
            }
            control->setControl(widget);
        }
    }
    // The list's own text colour is its cells' (the colour scheme's, through the list's style), then
    // the page's style sheet gives the cells their colours, the flash colours among them.
    cell->forecolor = baseCellForecolor(cell->forecolor);
    if (auto sheet = pageStyleSheet()) cell->applyStyle(sheet);
    // The styled colour is kept as the column's base. setCellValue goes back to it before each
    // fill, so a colour taken for one row does not stay on the slot when another row moves into
    // it.
    columnForecolor_[column.nameText()] = cell->forecolor;
    return cell;
}

// A colour set on the list wins; without one the cell keeps the colour passed in, which is the one
// its own type gave it.
uint64_t ZEUIListView::baseCellForecolor(uint64_t fallback) {
    const auto& fore = appearance().forecolor;
    return fore ? cells::colorToInt(fore) : fallback;
}

CellRef makeCellOrText(ZEUIListView& list, const ZEColumn& column) {
    if (CellRef cell = list.createCellWithColumn(column)) return cell;
    // A type that names no cell kind draws as text: the store never holds an empty slot.
    auto text = column.copy();
    // Only the copy changes its type, so the column itself still says what it was declared as. The
    // second attempt can also return null, and rebuildCells stops filling in that case.
    text->type = "text";
    return list.createCellWithColumn(*text);
}

// Gives the number of cells each leaf column needs. Grouped lists need a full set of rows for each
// group; a plain list needs enough to cover the body at any scroll offset. rowheight() is a
// divisor here and must not be 0.
int64_t ZEUIListView::slotCount() const {
    if (type && type->isGroup()) {
        const int64_t per = groupRows();
        return per * (type->isGroupColumn() ? headerOwner_->groups()
                                            : std::max<int64_t>(0, headerOwner_->pageGroups()));
    }
    const int64_t h = std::max<int64_t>(0, int64_t(rectList_.size.height));
    const int64_t rh = rowheight();
    // The added slot covers the row that is partly scrolled off at the top, and a remainder adds
    // one more at the bottom. With rows of 30, a height of 100 gives 3 + 1 + 1 = 5 slots and a
    // height of 90 gives 3 + 1 + 0 = 4.
    return h / rh + 1 + (h % rh ? 1 : 0);
}

// Brings the array of each leaf column to slotCount() cells. Existing cells are kept and only the
// tail is cut or extended, so cells that remain keep their frames and controls. New cells have
// neither place nor data until resetCellPosition and updateData have run.
void ZEUIListView::rebuildCells() {
    const int64_t n = slotCount();
    const auto& leaves = headerOwner_->getHeaderLeafItems();
    if (leaves.empty()) firstColumnCells_.clear();
    for (size_t i = 0; i < leaves.size(); ++i) {
        const auto& column = leaves[i]->column;
        // Arrays are stored by column name, so two leaf columns with one name would share the same
        // cells. Names have to be unique among the leaves.
        CellArray& arr = dictCells_[column->nameRef()];
        if (int64_t(arr.size()) > n) arr.resize(size_t(n));
        while (int64_t(arr.size()) < n) {
            CellRef cell = makeCellOrText(*this, *column);
            // Without this exit the loop would never end for a column that can make no cell. The
            // array then stays short, which is why readers of dictCells_ check its size before
            // using a slot.
            if (!cell) break;
            arr.push_back(std::move(cell));
        }
        if (isZooming)
            for (const auto& cell : arr)
                if (auto text = std::dynamic_pointer_cast<cells::ZETextCell>(cell))
                    text->setFontsize(fontsize());
        // Holds the same cell objects as the first leaf's array, not copies of them. Row hit tests
        // and row measuring walk this list, so it must follow each change of that array.
        if (i == 0 && firstColumnCells_ != arr) firstColumnCells_ = arr;
    }
}

// The pointer leads into dictCells_ itself and is null for a null or unknown column. Use it at
// once: it does not outlive the removal of that column's entry.
const CellArray* ZEUIListView::cellsWithColumn(const ColumnRef& column) const {
    if (!column) return nullptr;
    auto it = dictCells_.find(column->nameText());
    return it == dictCells_.end() ? nullptr : &it->second;
}

// Slots count from the first visible row: with row 40 at the top, row 43 is slot 3. A row above
// the view, or below the last slot, gives an empty result. Columns without a cell are skipped, so
// a position in the result is not a column number.
CellArray ZEUIListView::cellsWithRow(int64_t row) const {
    CellArray out;
    const int64_t slot = row - const_cast<ZEUIListView*>(this)->firstVisibleRow();
    if (slot < 0) return out;
    for (const auto& column : headerOwner_->getHeaderLeafColumns()) {
        auto it = dictCells_.find(column->nameText());
        if (it != dictCells_.end() && slot < int64_t(it->second.size()))
            out.push_back(it->second[size_t(slot)]);
    }
    return out;
}

// Answers only for rows that have a slot at present; a row scrolled out of view gives null. Code
// that wants the cell of a far row must scroll to it first, as editKeyDown does.
CellRef ZEUIListView::getCellAtColumn(int64_t col, int64_t row) const {
    ColumnRef column = columnWithIndex(col);
    const CellArray* arr = cellsWithColumn(column);
    if (!arr) return nullptr;
    const int64_t slot = row - const_cast<ZEUIListView*>(this)->firstVisibleRow();
    if (slot < 0 || slot >= int64_t(arr->size())) return nullptr;
    return (*arr)[size_t(slot)];
}

// Measures just the rows that have slots and writes their heights into rowheightBuffer_; other
// rows keep the height stored before. The cells must already hold the data of those rows, because
// the height comes from their content.
void ZEUIListView::measureVisibleRows() {
    const int64_t first = firstVisibleRow();
    const int64_t rows = std::min<int64_t>(numberOfRows(), int64_t(rowheightBuffer_.size()));
    const auto& leaves = headerOwner_->getHeaderLeafItems();
    for (int64_t k = 0; k < int64_t(firstColumnCells_.size()) && first + k < rows; ++k) {
        int64_t height = -1;
        for (const auto& leaf : leaves) {
            auto it = dictCells_.find(leaf->column->nameRef());
            if (it == dictCells_.end() || k >= int64_t(it->second.size())) continue;
            const auto& cell = it->second[size_t(k)];
            // Measured at the column's width (a new cell, never placed, at the row's height so far).
            Rect frame = cell->bbox();
            frame.size.width = double(leaf->width());
            if (frame.size.height <= 0) frame.size.height = double(rowheightBuffer_[size_t(first + k)]);
            cell->setBbox(frame);
            // A column without width has nothing to measure; the others decide the row.
            if (frame.size.width <= 0) continue;
            // The tallest cell decides the row: estimates of 20, 48 and 34 make it 48.
            height = std::max(height, cell->estimateHeight(defaultRowHeight_ + 1));
        }
        // When no column could be measured, height is still -1 and the stored value stays. The
        // buffer holds 16-bit numbers, so a larger height is cut to INT16_MAX instead of wrapping
        // to a negative one.
        if (height > 0) rowheightBuffer_[size_t(first + k)] = int16_t(std::min<int64_t>(height, INT16_MAX));
    }
}

// Gives the cells their frames for the current scroll offset and row heights. It moves cells only;
// which row a slot shows is settled by updateData through firstVisibleRow().
void ZEUIListView::resetCellPosition(bool flag) {
    (void)flag;
    if (dictCells_.empty()) return;
    // The vertical offset is 0 at the top and negative once scrolled down, so a positive one is
    // pulled back to the top.
    if (offsetY_ > 0) offsetY_ = 0;
    const bool grouped = type && (type->isGroupColumn() || type->isGroupRow());
    // Measuring has to come before y0 is worked out, since y0 is summed from the same height
    // buffer.
    if (autorowheight && !rowheightBuffer_.empty() && !grouped && !transposed) measureVisibleRows();
    const int64_t rh = rowheight();
    // The remainder keeps the sign of the offset: at -70 with rows of 30 it is -10, so the first
    // slot starts 10 above the body and its upper part is cut off.
    double y0 = rectList_.minY() + double(int64_t(offsetY_) % rh);
    const auto& leaves = headerOwner_->getHeaderLeafItems();
    if (autorowheight && !rowheightBuffer_.empty()) {
        // With rows of unequal height the first visible row is found by adding heights until the
        // sum passes the offset. For heights 20, 50, 30 and an offset of -40, row 0 leaves -20 and
        // row 1 leaves 30, so y0 lies 50 - 30 = 20 above the body.
        int64_t sum = 0;
        for (size_t r = 0; r < rowheightBuffer_.size(); ++r) {
            sum += rowheightBuffer_[r];
            const double v = double(sum) + offsetY_;
            // Row r ends exactly at the top edge here, so the row after it starts there with
            // nothing cut off.
            if (v == 0) {
                y0 = rectList_.minY();
                break;
            }
            if (v > 0) {
                y0 = rectList_.minY() - (double(rowheightBuffer_[r]) - v);
                break;
            }
        }
    }
    const bool groupColumn = type && type->isGroupColumn();
    const bool groupRow = type && type->isGroupRow();
    if (groupColumn || groupRow) {
        const int64_t groupCount = groupColumn ? headerOwner_->groups() : headerOwner_->pageGroups();
        // Besides having nothing to place, a count of 0 would be a divisor on the next line.
        if (groupCount <= 0) return;
        // Slots are stored group after group. With 10 rows to a group, group 2 owns slots 20 to
        // 29. In the column layout the rows per group are taken back from the array size, which
        // slotCount made as rows times groups.
        const int64_t per = groupColumn ? int64_t(firstColumnCells_.size()) / groupCount : groupRows();
        for (size_t li = 0; li < leaves.size(); ++li) {
            const auto& leaf = leaves[li];
            auto it = dictCells_.find(leaf->column->nameRef());
            if (it == dictCells_.end()) continue;
            for (int64_t g = 0; g < groupCount; ++g) {
                // Each group repeats the column layout one list width further right and starts
                // again at y0. With a width of 300, group 2 and a column at 40, x is 640 plus the
                // left edge of the body.
                Rect frame{
                    {double(leaf->x + int64_t(double(headerOwner_->listWidth * g) + rectList_.minX())), y0},
                    {double(leaf->width()), double(rh)}};
                // The last column of the last group takes whatever width is left, so no gap
                // remains at the right edge.
                if (groupColumn && g == groupCount - 1 && li + 1 == leaves.size())
                    frame.size.width = rectList_.maxX() - frame.minX();
                const int64_t end = std::min<int64_t>((g + 1) * per, int64_t(it->second.size()));
                for (int64_t s = g * per; s < end; ++s) {
                    it->second[size_t(s)]->setBbox(frame);
                    frame.origin.y += double(rh);
                }
            }
        }
        return;
    }
    const int64_t first = firstVisibleRow();
    const int64_t rows = numberOfRows();
    int64_t treeRight = 0;
    if (!leaves.empty()) treeRight = leaves.back()->x + leaves.back()->width();
    for (const auto& leaf : leaves) {
        auto it = dictCells_.find(leaf->column->nameRef());
        if (it == dictCells_.end()) continue;
        double y = y0;
        for (size_t k = 0; k < it->second.size(); ++k) {
            const auto& cell = it->second[k];
            int64_t h = rh;
            if (autorowheight && !rowheightBuffer_.empty()) {
                const int64_t row = first + int64_t(k);
                // Slots past the last row have no height in the buffer to place them by.
                if (row >= rows) break;
                h = bufferedHeight(row);
            }
            Rect frame{{double(leaf->x), y}, {double(leaf->width()), double(h)}};
            // A tree cell may cover the columns to its right: at x 20 with the last column ending
            // at 500 it becomes 480 wide. Disabled cells and cells that are not tree nodes keep
            // the column's width.
            if (treewholerow) {
                auto tree = std::dynamic_pointer_cast<cells::ZETreeNodeCell>(cell);
                if (tree && !tree->disable && tree->isTreeNode())
                    frame.size.width = double(treeRight - leaf->x);
            }
            cell->setBbox(frame);
            y += double(h);
        }
    }
}

namespace {

bool cellTakesFormattedValue(const cells::ZEBaseCell& cell, const std::string& prop) {
    bool readOnly = false;
    const auto cls = widgets::getClassNameFromPropName(cell, prop, &readOnly);
    // Properties of a value-object type, declared as such or as any object.
    return cls && !readOnly && (*cls == "ZEFormatValue" || *cls == "NSObject");
}

}  // namespace

namespace {

// No value at all, or a formatted value without picture and text.
bool absentValue(const Value& value) {
    // Just nil and an empty ZEFormatValue count as absent. A plain empty string is a value, so a
    // property that refuses it is still reported in setCellValue.
    if (value.isNil()) return true;
    auto formatted = std::dynamic_pointer_cast<data::ZEFormatValue>(value.object());
    return formatted && formatted->image.isNil() && data::ZEDataValue::stringWithCellData(value).stringValue().empty();
}

// Clears a property that takes no empty text (a picture); false when it takes no empty value either.
bool setAbsent(cells::ZEBaseCell& cell, const std::string& prop) {
    const platform::Property* p = cell.objectClass().property(prop);
    return p && !p->readOnly && cell.setValue(Value(), prop);
}

}  // namespace

// Fills one cell from one list row and returns its dataReady flag, which a mapped value switches
// on. On false updateData clears the cell, so the early returns here need not clean up what the
// slot showed before.
bool ZEUIListView::setCellValue(cells::ZEBaseCell& cell, const ZEColumn& column, int64_t row) {
    if (transposed && transColnameToDatarow_.count(column.nameRef()))
        return setTransposedCellValue(cell, column, row);
    cell.setDataReady(false);
    if (column.propMaps.empty() || !dataSource) return false;
    // The source holds a window of rows that starts at firstrow. With firstrow 200 and 50 records,
    // rows 200 to 249 can be read; row 260 gives 60 and is turned down although it lies within
    // totalrows.
    const int64_t held = row - dataSource->firstrow;
    if (row < 0 || row >= dataSource->totalrows || held < 0 || held >= int64_t(dataSource->recordCount()))
        return false;
    if (auto base = columnForecolor_.find(column.nameRef()); base != columnForecolor_.end())
        cell.forecolor = base->second;
    // Fixed values are written again on each fill because the slot may last have shown a row whose
    // fields changed them. They come before the mapped fields, so a field mapped to the same
    // property wins.
    if (column.propCellValues)
        for (const auto& [prop, value] : *column.propCellValues)
            if (prop != "widgets") widgets::setPropertyValue(cell, Value(value), prop);
    for (const auto& [prop, field] : column.propMaps) {
        Value value = dataSource->getFieldValueWithName(field, row);
        if (prop == "data") {
            cell.setData(value);
            if (!value.isNil()) {
                cell.setDataReady(true);
                if (multilevel && !transposed)
                    if (auto text = dynamic_cast<cells::ZETextCell*>(&cell)) text->notbold = true;
            }
        } else if (prop == "timerChangeCounter") {
            // While the user scrolls a cell keeps its counter: rows moving under it are not changes.
            if (scrolling_) continue;
            // The counter comes from the value object if there is one, otherwise from the provider
            // for this row and field. Both are halved as whole numbers, so 5 gives 2 and 1 gives
            // 0. A counter alone does not make the cell ready.
            if (auto formatted = std::dynamic_pointer_cast<data::ZEFormatValue>(value.object()))
                cell.timerChangeCounter = int8_t(formatted->timerChangeCounter / 2);
            else if (auto provider = dataProvider())
                cell.timerChangeCounter = int8_t(provider->timerChangeCounterAtRow(row, field) / 2);
        } else if (auto formatted = std::dynamic_pointer_cast<data::ZEFormatValue>(value.object());
                   formatted && cellTakesFormattedValue(cell, prop)) {
            // A property of the formatted-value type takes the row's value object itself (its
            // text, flags and colour), as the compact quote cell reads them.
            cell.setValue(value, prop);
            cell.setDataReady(true);
        } else if (auto picture = std::dynamic_pointer_cast<data::ZEFormatValue>(value.object());
                   picture && !picture->image.isNil()) {
            // A picture field has no text: its value object goes to the property as it is, so a
            // picture property can decode it (as text it would only clear the picture).
            if (const auto* p = cell.objectClass().property(prop); p && !p->readOnly) {
                cell.setValue(value, prop);
                cell.setDataReady(true);
            }
        } else {
            // A nil value is written as empty text, which wipes what the previous row left in the
            // property but does not mark the cell as having data.
            const Value text =
                value.isNil() ? Value(std::string()) : data::ZEDataValue::stringWithCellData(value);
            if (widgets::setPropertyValue(cell, text, prop)) {
                if (!value.isNil()) cell.setDataReady(true);
            } else if (absentValue(value) && setAbsent(cell, prop)) {
                // A field the row has no value for (a news row without a picture): the property is
                // cleared, which is no refused value.
            } else {
                HXLOG("属性“{}”设置值异常！ exception:{}", prop, "refused");
            }
        }
    }
    // Colours that follow the value (rising, falling) are taken again from the sheet.
    if (cell.dataReady)
        if (auto sheet = cell.appliedSheet()) cell.applyStyle(sheet);
    return cell.dataReady;
}

// Fills the slots from firstVisibleRow() downwards and notes in filledFirst_ and filledSlots_
// which window of rows they now stand for. The cells must exist already, so rebuildCells comes
// first whenever the size or the columns change.
void ZEUIListView::updateData() {
    const int64_t first = firstVisibleRow();
    const int64_t rows = numberOfRows();
    filledFirst_ = first;
    filledSlots_ = int64_t(firstColumnCells_.size());
    for (const auto& column : headerOwner_->getHeaderLeafColumns()) {
        auto it = dictCells_.find(column->nameText());
        if (it == dictCells_.end()) continue;
        for (size_t k = 0; k < it->second.size(); ++k) {
            const int64_t row = first + int64_t(k);
            // A row not held yet shows nothing until its answer: never the value of another row.
            if (row >= rows || !setCellValue(*it->second[k], *column, row)) it->second[k]->clearData();
        }
    }
    // New values may want other row heights.
    if (autorowheight) {
        // The order matters: measuring reads the new cell contents, and the scroller has to be set
        // from the heights that this produces.
        resetCellPosition(false);
        resetScroller();
    }
}

// Turns a column's XML into a live control inside the list. Null comes back when the text does not
// parse, has no root, or yields a view that is no ZEUIView; the cell is then left without a
// control.
std::shared_ptr<widgets::ZEUIView> ZEUIListView::createWidgetsWithData(const std::string& xml) {
    auto doc = platform::XMLDocument::parse(xml);
    if (!doc || !doc->root()) return nullptr;
    page::ZELayoutLoader& loader = page::ZELayoutLoader::defaultLayoutLoader();
    page::ZELayoutLoader::Slot slot = std::dynamic_pointer_cast<platform::View>(shared_from_this());
    auto view = loader.createWidgetsWithXml(doc->root(), slot);
    auto widget = std::dynamic_pointer_cast<widgets::ZEUIView>(view);
    if (!widget) return nullptr;
    // The loader gets the list as its slot and may have attached the widget itself, so it is added
    // only if it has another parent or none. Placing it below the header keeps a control that
    // scrolls upwards from covering the column titles.
    if (widget->superview().get() != this)
        addSubview(widget, platform::WindowOrderingMode::kBelow, headerOwner_.get());
    loader.onInitPage(widget.get());
    const Value me(std::static_pointer_cast<platform::Object>(shared_from_this()));
    // Widgets differ in kind, so each setter is called only where it exists. The list passes
    // itself as the delegate.
    if (widget->respondsToSelector("setEditDelegate:"))
        widget->performSelector("setEditDelegate:", std::span(&me, 1));
    if (widget->respondsToSelector("setComboboxDelegate:"))
        widget->performSelector("setComboboxDelegate:", std::span(&me, 1));
    return widget;
}

// ---- hit tests

int64_t ZEUIListView::rowNumberAtPoint(const Point& p) const {
    const int64_t rows = numberOfRows();
    // Columns without width show nothing to hit.
    if (rows <= 0 || headerOwner_->listWidth <= 0 || !rectList_.contains(p)) return -1;
    auto* self = const_cast<ZEUIListView*>(this);
    int64_t slot = -1;
    // Only the first column is searched, since cells of one row share their vertical extent. Both
    // edges count as inside, so on a border the upper slot wins: with rows at 0 to 30 and 30 to
    // 60, y = 30 hits the first.
    for (size_t a = 0; a < firstColumnCells_.size(); ++a) {
        const Rect& b = firstColumnCells_[a]->bbox();
        if (p.y >= b.minY() && p.y <= b.maxY()) {
            slot = int64_t(a);
            break;
        }
    }
    if (slot < 0) return -1;
    int64_t row = -1;
    if (type && type->isGroupColumn()) {
        // The slot found above lies in the first group, because groups repeat the same heights.
        // Each group further right adds groupRows() rows: slot 3 in the second group of 10 is row
        // 13 after the first visible one.
        for (int64_t i = 0; i < headerOwner_->groups() && row < 0; ++i) {
            const Rect area = groupAreaAtIndex(i);
            if (p.x >= area.minX() && p.x < area.maxX())
                row = self->firstVisibleRow() + slot + i * groupRows();
        }
    } else if (type && type->isGroupRow()) {
        const int64_t lw = headerOwner_->listWidth;
        if (lw <= 0) return -1;
        for (int64_t i = 0; i < headerOwner_->pageGroups() && row < 0; ++i) {
            // The horizontal offset is negative, so its quotient counts the groups scrolled off on
            // the left: -600 at a width of 300 starts with group 2. The row adds only i groups, as
            // it counts from firstVisibleRow().
            const Rect area = groupAreaAtIndex(-headerOwner_->offsetX() / lw + i);
            if (p.x >= area.minX() && p.x < area.maxX())
                row = self->firstVisibleRow() + slot + i * groupRows();
        }
    } else {
        row = slot + self->firstVisibleRow();
    }
    // Slots below the last row are drawn blank and count as no row.
    return row >= 0 && row < rows ? row : -1;
}

// Returns an index into the leaf columns, or -1 outside the body, in an empty list or beside the
// columns.
int64_t ZEUIListView::colNumberAtPoint(const Point& p) const {
    if (numberOfRows() <= 0 || headerOwner_->listWidth <= 0 || !rectList_.contains(p)) return -1;
    double x = p.x;
    if (type && type->isGroup()) {
        const int64_t lw = headerOwner_->listWidth;
        if (lw <= 0) return -1;
        const bool column = type->isGroupColumn();
        const int64_t count = column ? headerOwner_->groups() : headerOwner_->pageGroups();
        const int64_t base = column ? 0 : -headerOwner_->offsetX() / lw;
        int64_t hit = -1;
        for (int64_t i = 0; i < count && hit < 0; ++i) {
            const Rect area = groupAreaAtIndex(base + i);
            if (p.x >= area.minX() && p.x < area.maxX()) hit = i;
        }
        if (hit < 0) return -1;
        // Leaf positions describe one group only, so the point is moved back by the groups before
        // it: x = 650 at a width of 300 in the third group is tested as 50.
        x -= double(hit * lw);
    }
    const auto& leaves = headerOwner_->getHeaderLeafItems();
    for (size_t i = 0; i < leaves.size(); ++i)
        if (double(leaves[i]->x) <= x && x <= double(leaves[i]->x + leaves[i]->width())) return int64_t(i);
    return -1;
}

// Both outputs are optional and are set even when no cell is found, with -1 for a miss. The cell
// is chosen by its frame, so a tree cell widened by treewholerow can be returned while outCol
// names a column that it covers.
CellRef ZEUIListView::findCellAt(const Point& p, int64_t* outRow, int64_t* outCol) const {
    const int64_t row = rowNumberAtPoint(p);
    if (outRow) *outRow = row;
    if (outCol) *outCol = colNumberAtPoint(p);
    if (row < 0) return nullptr;
    for (const auto& cell : cellsWithRow(row))
        if (cell->bbox().contains(p)) return cell;
    return nullptr;
}

ZEUIListView::ColumnRef ZEUIListView::columnWithCell(const cells::ZEBaseCell* cell) const {
    for (const auto& column : headerOwner_->getHeaderLeafColumns()) {
        const CellArray* arr = cellsWithColumn(column);
        if (arr && std::any_of(arr->begin(), arr->end(), [&](const CellRef& c) { return c.get() == cell; }))
            return column;
    }
    return nullptr;
}

// Looks for the very same object in each column's array and adds its slot to the first visible
// row. The answer holds until the list scrolls, because the cell then stands for another row.
int64_t ZEUIListView::rowWithCell(const cells::ZEBaseCell* cell) const {
    for (const auto& [name, arr] : dictCells_)
        for (size_t k = 0; k < arr.size(); ++k)
            if (arr[k].get() == cell) return int64_t(k) + const_cast<ZEUIListView*>(this)->firstVisibleRow();
    return -1;
}

// ---- embedded controls

CellRef ZEUIListView::findCellWithControl(const platform::Object& control) const {
    // Shared controls are checked first. All cells of such a column return the same control, so
    // the search below would stop at slot 0; the cursor row tells which cell is being edited.
    for (const auto& [name, widget] : dictUnitaryWidgets_) {
        if (widget.get() != &control) continue;
        auto column = columnWithName(name);
        const int64_t col = headerOwner_->indexWithColumn(column);
        CellRef cell = getCellAtColumn(col, cursorrow_);
        return std::dynamic_pointer_cast<cells::ZEControlCell>(cell) ? cell : nullptr;
    }
    for (const auto& [name, arr] : dictCells_) {
        // One column's cells are all made from the same type, so the first cell speaks for its
        // array and allows the static cast in the loop.
        if (arr.empty() || !std::dynamic_pointer_cast<cells::ZEControlCell>(arr[0])) continue;
        for (const auto& cell : arr)
            if (static_cast<cells::ZEControlCell&>(*cell).control().get() == &control) return cell;
    }
    return nullptr;
}

// Carries the control's "editContent" into the cell, then into the data source under the column's
// name, and redraws the cell. Hiding happens first, so it takes effect even when no cell belongs
// to the control any more.
void ZEUIListView::commitControl(platform::Object& control, bool hide) {
    if (hide)
        if (auto* view = dynamic_cast<platform::View*>(&control)) view->setHidden(true);
    CellRef cell = findCellWithControl(control);
    if (!cell) return;
    ColumnRef column = columnWithCell(cell.get());
    const int64_t row = rowWithCell(cell.get());
    if (!column || row < 0) return;
    const std::string text = control.valueForKey("editContent").stringValue();
    if (auto textCell = std::dynamic_pointer_cast<cells::ZETextCell>(cell)) textCell->setStrText(text);
    if (dataSource) dataSource->setFieldValue(Value(text), column->nameText(), row);
    setNeedsDisplayInRect(cell->bbox());
}

void ZEUIListView::editDidEndEditing(platform::Object& edit) {
    commitControl(edit, true);
}

// Hides the control without storing its text, unlike editDidEndEditing.
void ZEUIListView::editHideSpirit(platform::Object& edit) {
    if (auto* view = dynamic_cast<platform::View*>(&edit)) view->setHidden(true);
}

// Moves the editor from row to row within one column. Key 126 goes up a row, while 36, 76 and 125
// go down; other keys are left alone.
void ZEUIListView::editKeyDown(platform::Object& edit, int64_t keyCode) {
    if (keyCode != 36 && keyCode != 76 && keyCode != 125 && keyCode != 126) return;
    CellRef cell = findCellWithControl(edit);
    if (!cell) return;
    ColumnRef column = columnWithCell(cell.get());
    const int64_t row = rowWithCell(cell.get());
    if (!column || row < 0) return;
    // Storing must come before the cursor moves. A shared control is matched to its cell by
    // cursorrow_, so afterwards the text would go into the neighbouring row.
    commitControl(edit, false);
    const int64_t col = headerOwner_->indexWithColumn(column);
    if (keyCode == 126) {
        setCursorrow(cursorrow_ - 1);
        // Scrolls just far enough to bring the new row into view; without that getCellAtColumn
        // below would find no cell to show the control in.
        if (cursorrow_ < firstVisibleRow()) setFirstVisibleRow(cursorrow_);
    } else {
        setCursorrow(cursorrow_ + 1);
        if (cursorrow_ > lastVisibleRow()) setLastVisibleRow(cursorrow_);
    }
    if (auto next = std::dynamic_pointer_cast<cells::ZEControlCell>(getCellAtColumn(col, cursorrow_))) {
        next->show(true);
        setNeedsDisplayInRect(next->bbox());
    }
}

// Opening the list loads the cell's text into the combobox, and comboboxHideList stores the choice
// again when it closes. A cell that holds no text leaves the combobox as it was.
void ZEUIListView::comboboxShowList(platform::Object& combobox) {
    CellRef cell = findCellWithControl(combobox);
    auto text = std::dynamic_pointer_cast<cells::ZETextCell>(cell);
    if (text) combobox.setValue(Value(text->strText), "editContent");
}

void ZEUIListView::comboboxHideList(platform::Object& combobox) {
    commitControl(combobox, false);
}

}  // namespace list
