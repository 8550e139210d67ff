/*
 * Adds stock insertion and row dragging to a list view. Pointer movement records a candidate row
 * and places a small add button beside it; a second button sits below the last row and appends.
 * Either one turns the candidate into insertRow and opens a search box over that row, and when
 * editing ends the entered code is handed to a script call. An insertRow of -1 means that no
 * insertion is pending. The view is its own delegate, so row moves, scrolling and edit events come
 * back to it.
 */
#include "controls/ZEUIUserStockReportView.h"

#include <fmt/format.h>

#include "controls/ZEUIButton.h"
#include "controls/ZEUIEdit.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "data/ZEUserStock.h"
#include "list/ListShellServices.h"
#include "list/ListTypes.h"
#include "list/ZEColumn.h"
#include "list/ZEListHeaderItem.h"
#include "list/ZEUIListHeaderView.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/foundation/Json.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "xbase/XScroller.h"

namespace controls {

using platform::Rect;

HX_CLASS(ZEUIUserStockReportView) {
    c.declare({
        property(
            "setterbordercolor", [](ZEUIUserStockReportView& v) { return v.setterbordercolor(); },
            [](ZEUIUserStockReportView& v, std::optional<platform::Color> col) {
                v.setSetterbordercolor(col);
            }),
        method("doAddStock:",
               [](ZEUIUserStockReportView& v, std::shared_ptr<platform::Object>) { v.doAddStock(); }),
        method("doShowSetterDialog:",
               [](ZEUIUserStockReportView& v, std::shared_ptr<platform::Object>) { v.doShowSetterDialog(); }),
        method("tryShowSetterButton", &ZEUIUserStockReportView::tryShowSetterButton),
        method("doResetToolbar:",
               [](ZEUIUserStockReportView& v, std::shared_ptr<platform::Object> toolbar) {
                   // An argument that is not a view is ignored.
                   if (auto view = std::dynamic_pointer_cast<widgets::ZEUIView>(toolbar))
                       v.doResetToolbar(*view);
               }),
        method("sectorValid", &ZEUIUserStockReportView::sectorValid),
        method("allowAddStock", &ZEUIUserStockReportView::allowAddStock),
        method("setSqlParameter:",
               [](ZEUIUserStockReportView& v, std::shared_ptr<data::ZEDataProvider> p) {
                   // Scripts reach watchlistSqlParameter under this name; a null provider yields
                   // false.
                   return p ? v.watchlistSqlParameter(*p) : false;
               }),
        method("viewDidSetFrameStyle", &ZEUIUserStockReportView::viewDidSetFrameStyle),
    });
}

// Guards names that go into a script unquoted. Digits are accepted from the second character on,
// so "list1" passes and "1list" does not. Letters are ASCII, so a name with Chinese characters is
// rejected.
bool isScriptIdentifier(const std::string& text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '$';
        if (!letter && !(i > 0 && ch >= '0' && ch <= '9')) return false;
    }
    return true;
}

namespace {

// Normal, hovered, selected and disabled: no fill.
void clearBackColors(ZEUIButton& button) {
    button.appearance().backcolor.reset();
    button.appearance().disabledbackcolor.reset();
    button.hoverbackcolor.reset();
    button.selectbackcolor.reset();
}

}  // namespace

// Builds the three child controls hidden and without targets. Hooking them up waits for
// onInitialize, because shared_from_this cannot be used while the object is still being
// constructed.
ZEUIUserStockReportView::ZEUIUserStockReportView() {
    setTagname(std::string("userstockreport"));
    rowspace = 6;
    endspacelines = 2.0;
    sliderowMode = std::make_shared<list::ZESlideModeType>(3);
    killfocusshowcursor = false;
    allowsort = true;
    threesort = true;

    buttonSetter_ = std::make_shared<ZEUIButton>();
    buttonSetter_->setAttachedValue(platform::Value(true), "nostyle");
    buttonSetter_->setTitle(std::string("添加自选"));
    buttonSetter_->setImage(std::string("userstocksetter"));
    buttonSetter_->imagePosition = 2;
    buttonSetter_->imageSize = {21, 18};
    clearBackColors(*buttonSetter_);
    buttonSetter_->appearance().setBordered(*buttonSetter_, true);
    buttonSetter_->appearance().setBorderwidth(*buttonSetter_, 2);
    // Goes through the setter so that border and title take the same colour; buttonSetter_ must
    // exist by now.
    setSetterbordercolor(setterbordercolor_);
    buttonSetter_->setPaddings(std::string("35,2,55,2"));
    buttonSetter_->setFrame({0, 0, 180, 26});
    buttonSetter_->setHidden(true);
    // The add button follows the pointer and may lie over the setter button: without back colours it
    // draws only its image and never hides the setter's title.
    buttonAdd_ = std::make_shared<ZEUIButton>();
    buttonAdd_->setAttachedValue(platform::Value(true), "nostyle");
    buttonAdd_->setImage(std::string("arcadduser,arcadduser_hover,arcadduser_selected,,arcadduser_pushdown"));
    buttonAdd_->imagePosition = 1;
    clearBackColors(*buttonAdd_);
    buttonAdd_->setPaddings(std::string("1,1,1,1"));
    buttonAdd_->setFrame({0, 0, 18, 18});
    buttonAdd_->setHidden(true);
    editSpirit_ = std::make_shared<ZEUIEdit>();
    editSpirit_->type = "spirit";
    editSpirit_->valueWraps = true;
    editSpirit_->editable = true;
    editSpirit_->spiritWidth = 300;
    editSpirit_->spiritHeight = 250;
    editSpirit_->sql = std::string("select stroke,name from rd.elf/code search '{search}'");
    editSpirit_->setHidden(true);
}

// One colour drives both the border and the title of the setter button, and an empty value is
// passed on to both.
void ZEUIUserStockReportView::setSetterbordercolor(std::optional<platform::Color> color) {
    setterbordercolor_ = color;
    buttonSetter_->appearance().setBordercolor(*buttonSetter_, color);
    buttonSetter_->appearance().forecolor = color;
    buttonSetter_->setNeedsDisplay(true);
}

void ZEUIUserStockReportView::onInitialize() {
    ZEUIListView::onInitialize();
    // Keeps a repeated initialization from adding the children a second time.
    if (!buttonSetter_->superview()) {
        addSubview(buttonSetter_);
        addSubview(buttonAdd_);
        addSubview(editSpirit_);
    }
    // The row-metadata field rides along with every row.
    if (dataSource) dataSource->setAttachFieldFlag(dataSource->attachFieldFlag() | 16);
    candragrow = true;
    allowedit = true;
    auto self = std::dynamic_pointer_cast<ZEUIUserStockReportView>(shared_from_this());
    // The list calls back into this same object, which is why the delegate methods below can
    // ignore their list argument.
    setDelegate(self);
    buttonAdd_->addTarget(self, "doAddStock:");
    buttonSetter_->addTarget(self, "doShowSetterDialog:");
    editSpirit_->setEditDelegate(self);
    // A provisional square one row high; doAddStock sizes the box to the cells it covers.
    editSpirit_->setFrame({0, 0, double(rowheight()), double(rowheight())});
    editSpirit_->onInitialize();
    data::ZEUserStock::defaultInstance();
}

// A new stock goes in at a row position, so inserting is refused while a sort is active or the
// list is grouped. A missing sorttype or type does not block it.
bool ZEUIUserStockReportView::allowAddStock() const {
    if (sorttype && sorttype->sortflag != 0) return false;
    return !(type && type->isGroup());
}

bool ZEUIUserStockReportView::sectorValid() {
    auto provider = dataProvider();
    std::string id = provider ? provider->getParameterValue("sectorid").value_or("") : "";
    auto user = data::ZEUserStock::defaultInstance();
    const auto sectors = user ? user->getSectorAll() : std::vector<std::shared_ptr<data::ZESectorInfo>>{};
    if (id.empty() || sectors.empty()) return false;
    // Known sector ids are compared in quoted form: abc becomes 'abc', and an id that already
    // starts with a quote is left alone. The parameter is compared whole, so a list of ids joined
    // with slashes is not split here.
    if (id.front() != '\'') id = "'" + id + "'";
    for (const auto& s : sectors)
        if (s && platform::asciiEqualsIgnoreCase(s->sectorID, id)) return true;
    return false;
}

// Without a provider the name is empty, which isScriptIdentifier rejects, so no script gets built.
std::string ZEUIUserStockReportView::firstProviderName() const {
    auto p = getFirstProvider();
    return p ? p->name() : std::string();
}

// For list list1, provider p1, code ABC.X and row 2 the result is insertUserStock(list1, p1,
// "ABC.X", 2). List and provider are bare identifiers in the script, so a name that is not one
// yields no script at all.
std::optional<std::string> ZEUIUserStockReportView::insertScript(const std::string& code, int64_t row) const {
    const std::string list = name().value_or(""), provider = firstProviderName();
    if (!isScriptIdentifier(list) || !isScriptIdentifier(provider)) return std::nullopt;
    // The code goes in as a JSON string literal: quotes and backslashes cannot end it early.
    const std::string literal = platform::Json(platform::isValidUtf8(code) ? code : std::string()).dump();
    return fmt::format("insertUserStock({}, {}, {}, {})", list, provider, literal, row);
}

// Passes just the target row; the row being moved is not part of the call.
std::optional<std::string> ZEUIUserStockReportView::moveScript(int64_t target) const {
    const std::string list = name().value_or(""), provider = firstProviderName();
    if (!isScriptIdentifier(list) || !isScriptIdentifier(provider)) return std::nullopt;
    return fmt::format("moverowUserStock({}, {}, {})", list, provider, target);
}

// Abandons a pending insertion without running a script. With the box already hidden it does
// nothing and leaves insertRow alone.
void ZEUIUserStockReportView::hideEdit() {
    if (editSpirit_->isHidden()) return;
    editSpirit_->setHidden(true);
    insertRow = -1;
}

void ZEUIUserStockReportView::doAddStock() {
    HXLOG("准备添加自选股代码 editrow:{}", readyAddRow_);
    if (!sectorValid()) {
        list::ListShellServices::current().alert(kNoSectorText);
        return;
    }
    // -1 means that the pointer last rested on no usable row.
    if (readyAddRow_ < 0) return;
    // Set before updateData, and the cells are looked up after it, so that the box is placed by
    // the refreshed list.
    insertRow = readyAddRow_;
    updateData();
    setNeedsDisplay(true);
    buttonAdd_->setHidden(true);
    auto first = getCellAtColumn(0, insertRow);
    if (first) {
        // The box covers the first two cells: widths 60 and 80 give 58 + 80 = 138. A lone cell 60
        // wide gives 58, which is raised to 100.
        Rect box = first->bbox().insetBy(1, 1);
        if (auto second = getCellAtColumn(1, insertRow)) box.size.width += second->bbox().width();
        box.size.width = std::max(box.width(), 100.0);
        editSpirit_->setValue(
            appearance().forecolor ? platform::Value(*appearance().forecolor) : platform::Value(),
            "forecolor");
        editSpirit_->setFrame(box);
        // Clears the text of the previous search before the box appears.
        editSpirit_->setEditContent(std::string());
        editSpirit_->setHidden(false);
    }
    // Runs once the box is visible, because an open box pushes the setter button further down.
    tryShowSetterButton();
    list::ListShellServices::current().userAction(fmt::format("准备在第:{}行添加自选股", readyAddRow_));
}

void ZEUIUserStockReportView::doShowSetterDialog() {
    if (!sectorValid()) {
        list::ListShellServices::current().alert(kNoSectorText);
        return;
    }
    // The press on this button may itself have ended the editing, and editDidEndEditing then left
    // this flag. Using it up here makes that click close the box instead of opening it again at
    // once.
    if (isSetterHideEdit_) {
        isSetterHideEdit_ = false;
        return;
    }
    if (editSpirit_->isHidden()) {
        // One past the last row means append: with rows 0 to 4 the new stock goes in at 5.
        readyAddRow_ = numberOfRows();
        doAddStock();
    }
}

// Shows the setter button when the end of the list is in view and places it there. Where adding is
// not allowed it returns early and leaves the button as it is; mouseMoved does the hiding in that
// case.
void ZEUIUserStockReportView::tryShowSetterButton() {
    if (proportionwidth || !allowAddStock()) return;
    const int64_t rows = numberOfRows();
    // With 20 rows the button shows once row 19 is visible; an empty list shows it at the top of
    // the body.
    const bool show = rows == 0 || lastVisibleRow() >= rows - 1;
    buttonSetter_->setHidden(!show);
    if (!show) return;
    const Rect body = bodyframe();
    double y = body.y() + 2;
    if (rows > 0)
        if (auto cell = getCellAtColumn(0, lastVisibleRow())) y = cell->bbox().maxY() + 2;
    // If the last cell ends at 120 the button starts at 122, or at 146 below an open box 24 high.
    if (!editSpirit_->isHidden()) y += editSpirit_->frame().height();
    buttonSetter_->setFrame({6, y, buttonSetter_->frame().width(), buttonSetter_->frame().height()});
}

// Yields one "watchlist" for each non-blank id, joined with slashes: "a/ /b" gives
// "watchlist/watchlist". An empty string or one made of blanks gives an empty result.
std::string ZEUIUserStockReportView::watchlistFor(const std::string& sectorIds) {
    std::string out;
    size_t start = 0;
    // The comparison includes size() so that the piece after the last slash is handled too; start
    // then becomes size() + 1 and ends the loop.
    while (start <= sectorIds.size()) {
        size_t slash = sectorIds.find('/', start);
        if (slash == std::string::npos) slash = sectorIds.size();
        std::string piece = sectorIds.substr(start, slash - start);
        // For a blank piece the search returns npos and everything is erased; the next line then
        // gets npos + 1, which is 0, and erases from the start of an empty string.
        piece.erase(0, piece.find_first_not_of(" \t"));
        piece.erase(piece.find_last_not_of(" \t") + 1);
        if (!piece.empty()) out += out.empty() ? "watchlist" : "/watchlist";
        start = slash + 1;
    }
    return out;
}

bool ZEUIUserStockReportView::watchlistSqlParameter(data::ZEDataProvider& provider) {
    // The pending row belongs to the data about to be replaced, so the insertion is dropped first.
    hideEdit();
    if (!ZEUIListView::setSqlParameter(provider)) return false;
    const std::string ids = provider.getParameterValue("sectorid").value_or("");
    // With no usable sector id the provider's watchlist parameter is left untouched.
    if (const std::string model = watchlistFor(ids); !model.empty())
        provider.setSQLModelParamValue(platform::Value(model), "watchlist");
    return true;
}

void ZEUIUserStockReportView::viewDidSetFrameStyle() {
    ZEUIListView::viewDidSetFrameStyle();
    if (appearance().forecolor) editSpirit_->setValue(platform::Value(*appearance().forecolor), "forecolor");
}

void ZEUIUserStockReportView::flashLayout() {
    ZEUIListView::flashLayout();
    // Follows the base layout because the button's place is derived from the body frame and the
    // cell boxes.
    tryShowSetterButton();
}

// Finds the row an add would go to and moves the add button there. The early returns matter as
// much as the placement: they keep readyAddRow_ unchanged while the pointer is on a button or the
// search box is open.
void ZEUIUserStockReportView::mouseMoved(const platform::Event& e) {
    ZEUIListView::mouseMoved(e);
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    auto header = headerView();
    if (header && !header->isHidden() && header->frame().contains(p)) {
        buttonAdd_->setHidden(true);
        return;
    }
    if (!allowedit || !editSpirit_->isHidden() || !(type && type->isNormal())) return;
    if (!allowAddStock()) {
        buttonAdd_->setHidden(true);
        buttonSetter_->setHidden(true);
        return;
    }
    // On its way to a click the pointer enters the button itself; looking up the row again here
    // could change the target just before the press.
    if (!buttonAdd_->isHidden() && buttonAdd_->frame().contains(p)) return;
    if (!buttonSetter_->isHidden() && buttonSetter_->frame().contains(p)) {
        buttonAdd_->setHidden(true);
        return;
    }
    readyAddRow_ = -1;
    int64_t row = -1;
    CellRef cell = findCellAt(p, &row, nullptr);
    const int64_t rows = numberOfRows();
    if (cell && row >= 0 && row < rows) {
        readyAddRow_ = row;
    } else if (bodyframe().contains(p)) {
        // In the body but on no row: the target is the end of the list, and the last visible cell
        // serves to position the button.
        readyAddRow_ = rows;
        cell = rows > 0 ? getCellAtColumn(0, lastVisibleRow()) : nullptr;
    }
    const auto& leaves =
        header ? header->getHeaderLeafItems() : std::vector<std::shared_ptr<list::ZEListHeaderItem>>{};
    if (leaves.empty() || readyAddRow_ < 0) return;
    const double s = std::trunc(buttonAdd_->frame().height());
    double y = bodyframe().y();
    // A cell at y 100 and 24 high with a button of 18 gives 103, centred on the row.
    if (cell) y = cell->bbox().y() + (cell->bbox().height() - s) * 0.5;
    // For an append the button drops half a row, from 103 to 115 in that example, so its middle
    // lies on the last row's lower edge at 124. An empty list is left out and keeps the button at
    // the top of the body.
    if (readyAddRow_ == rows && readyAddRow_ > 0) y += double(rowheight() / 2);
    // The button's right edge meets the right edge of the first leaf column: x 10 and width 80
    // place an 18-wide button at 72.
    buttonAdd_->setFrame({double(leaves.front()->x + leaves.front()->width()) - s, y, s, s});
    buttonAdd_->setHidden(false);
}

void ZEUIUserStockReportView::mouseExited(const platform::Event& e) {
    ZEUIListView::mouseExited(e);
    buttonAdd_->setHidden(true);
}

void ZEUIUserStockReportView::moveToRow(list::ZEUIListView&, int64_t target) {
    // If a name does not fit into the script no move is run, yet the action is still reported and
    // the selection reset.
    if (auto script = moveScript(target)) executeScript(*script);
    list::ListShellServices::current().userAction(fmt::format("拖动第:{}到第{}行", cursorrow(), target));
    resetSelectedRows();
}

void ZEUIUserStockReportView::responseDataRowsChanged(list::ZEUIListView&, bool changed, uint8_t state) {
    // The setter button hangs below the last row, so it is placed again when rows change; the
    // listed states trigger this even if changed is false.
    if (changed || state == 3 || state == 5 || state == 7) tryShowSetterButton();
}

void ZEUIUserStockReportView::withScrollerBar(list::ZEUIListView&, xbase::XScroller& scroller) {
    // Other scrollers leave the box open. Vertical scrolling moves the rows away from under it, so
    // the insertion is abandoned and the setter button placed again.
    if (&scroller != verticalScroller().get()) return;
    hideEdit();
    tryShowSetterButton();
}

// Finishes an insertion. Edits other than the search box belong to the base list and are passed
// on.
void ZEUIUserStockReportView::editDidEndEditing(platform::Object& edit) {
    if (&edit != editSpirit_.get()) {
        ZEUIListView::editDidEndEditing(edit);
        return;
    }
    if (auto w = window()) {
        const platform::Point mouse = platform::Application::shared().mouseLocation();
        // The mouse location is in screen coordinates; subtracting the window's origin makes it
        // window-relative before it is converted to this view.
        const platform::Point inWindow{mouse.x - w->frame().x(), mouse.y - w->frame().y()};
        // Tested before tryShowSetterButton can move the button, so the check uses the place where
        // it was pressed.
        isSetterHideEdit_ = buttonSetter_->frame().contains(convertPointFromView(inWindow, nullptr));
    }
    const std::string content = editSpirit_->editContent().value_or("");
    HXLOG("键盘精灵已经失去焦点！ edit:{}  insert:{}", content, insertRow);
    editSpirit_->setHidden(true);
    // The row is copied because the script still needs it, while insertRow must already be -1 when
    // updateData refreshes the list.
    const int64_t row = insertRow;
    insertRow = -1;
    // A dot marks the text as a full code: "ABC.X" is inserted, while "ABC" or an empty box
    // cancels and the setter button moves back up.
    if (content.find('.') != std::string::npos) {
        if (auto script = insertScript(content, row)) executeScript(*script);
    } else {
        tryShowSetterButton();
    }
    updateData();
}

void ZEUIUserStockReportView::editHideSpirit(platform::Object& edit) {
    if (&edit != editSpirit_.get()) {
        ZEUIListView::editHideSpirit(edit);
        return;
    }
    // insertRow is left alone here; editDidEndEditing reads and clears it.
    editSpirit_->setHidden(true);
}

void ZEUIUserStockReportView::doResetToolbar(widgets::ZEUIView& toolbar) {
    auto set = toolbar.dataSet();
    // A toolbar without a data set has no buttons to fill.
    if (!set) return;
    resetToolbar(*set, toolbar, data::ZEUserStock::defaultInstance()->getSectorAll());
}

// Gives each sector a toolbar button: one already present is skipped, otherwise the first free
// slot is filled, and a record is appended when no slot is left. Null sectors are passed over.
void ZEUIUserStockReportView::resetToolbar(data::ZEDataSet& set, platform::Object& toolbar,
                                           const std::vector<std::shared_ptr<data::ZESectorInfo>>& sectors) {
    auto absent = [](const platform::Value& v) {
        return v.isNil() || v.isNull() || v.objectAs<data::ZEEmptyPlaceholder>() != nullptr;
    };
    auto text = [](const platform::Value& v) {
        return data::ZEDataValue::stringWithCellData(v).stringValue();
    };
    auto empty = [&](const platform::Value& v) { return absent(v) || text(v).empty(); };
    for (const auto& sector : sectors) {
        if (!sector) continue;
        // Read again for each sector, since an earlier one may have appended a record.
        const auto count = static_cast<int64_t>(set.recordCount());
        // Checked before a free slot is taken: a sector already shown must not get a second button.
        bool shown = false;
        for (int64_t r = 0; r < count && !shown; ++r)
            shown = text(set.valueForName("data", r)) == sector->sectorID;
        if (shown) {
            platform::AppLog::write(
                "ZEUIUserStockReportView", &set, "doResetToolbar:",
                "板块已经存在。name：" + sector->sectorName + "  secid:" + sector->sectorID);
            continue;
        }
        int64_t free = -1;
        for (int64_t r = 0; r < count && free < 0; ++r) {
            const platform::Value label = set.valueForName("label", r);
            // A free slot is a record that has a label but no data yet; records without a label
            // are not used. Its label stays as it is.
            if (!absent(label) && empty(set.valueForName("data", r))) free = r;
        }
        if (free >= 0) {
            set.setValue(platform::Value(std::string("NO")), "showClose", free);
            set.setValue(platform::Value(sector->sectorID), "data", free);
            // Sets the current sector just when there is none, so an existing choice survives and
            // the first slot filled becomes the default.
            if (empty(toolbar.valueForKey("currentdata")))
                toolbar.setValue(platform::Value(sector->sectorID), "currentdata");
            continue;
        }
        // The values are positional and must follow the data set's field order. With 3 records
        // present the new button is named "button04". Its third value is "YES", where a filled
        // slot gets "NO" for showClose.
        set.appendRecord(platform::Value(platform::Value::Array{
            platform::Value(fmt::format("button{:02}", count + 1)), platform::Value(sector->sectorName),
            platform::Value(std::string("YES")), platform::Value(sector->sectorID)}));
    }
}

}  // namespace controls
