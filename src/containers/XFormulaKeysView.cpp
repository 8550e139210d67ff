/*
 * Fills two key lists and a remark pane from the static queries of HHFormulaInterface. Choosing a
 * category refills the function list through doSetKeyList, choosing a function goes through
 * doSetKeyRemark, and any change of the search field refills the function list with matches. These
 * paths meet in setRemark, which is what updates the stored name, the usage text and the remark.
 * It reads the row out of the function list, so a refill has to come before it.
 */
#include "containers/XFormulaKeysView.h"

#include <cstring>

#include "containers/FormulaViewLayout.h"
#include "formula/HHFormulaInterface.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "xviews/XListView.h"

namespace containers {

using platform::Rect;

HX_CLASS(XFormulaKeysView) {
    c.factory([]() -> std::shared_ptr<platform::Object> { return XFormulaKeysView::create(); });
    // The two names ending in a colon are the lists' row-change actions. They receive an argument
    // and drop it, since the handlers read the row from the list itself.
    c.declare({
        method("doSetKeyList:", [](XFormulaKeysView& v, platform::Value) { v.doSetKeyList(); }),
        method("doSetKeyRemark:", [](XFormulaKeysView& v, platform::Value) { v.doSetKeyRemark(); }),
        method("setKeyLabel", &XFormulaKeysView::setKeyLabel),
        method("stringUsage", [](XFormulaKeysView& v) { return v.stringUsage(); }),
        method("stringSelectedKey", [](XFormulaKeysView& v) { return v.stringSelectedKey(); }),
    });
}

namespace {

std::shared_ptr<xviews::XListView> KeyList(const std::string& action, const std::shared_ptr<platform::Object>& target) {
    auto list = std::make_shared<xviews::XListView>();
    list->useSystemColorScheme = false;
    list->setListColorScheme(0);
    list->headerFontName = list->listFontName = "Courier";
    list->headerPointFontSize = list->listPointFontSize = 12;
    list->listColor.listBorderColor = 0xFFBBBBBB;
    list->listStyleMask |= xviews::XListView::kDrawListBorder;
    list->action_SelectedRowChanged = action;
    list->actionTaget_SelectedRowChanged = target;
    return list;
}

}  // namespace

XFormulaKeysView::XFormulaKeysView() = default;
XFormulaKeysView::~XFormulaKeysView() = default;

// build() needs shared_from_this(), which works only once a shared_ptr owns the view, so it cannot
// run from the constructor.
std::shared_ptr<XFormulaKeysView> XFormulaKeysView::create() {
    auto view = std::make_shared<XFormulaKeysView>();
    view->build();
    return view;
}

void XFormulaKeysView::build() {
    auto self = shared_from_this();
    keylablel_ = KeyList("doSetKeyList:", self);
    searchField_ = platform::SearchField::create();
    searchField_->setSearchDelegate(std::static_pointer_cast<XFormulaKeysView>(self));
    searchField_->setBackgroundColor(platform::Color::whiteColor());
    searchField_->setFont(platform::Font("Courier", 14));
    keyList_ = KeyList("doSetKeyRemark:", self);
    remarkView_ = std::make_shared<platform::ScrollView>();
    remarkView_->setHasVerticalScroller(true);
    remarkView_->setHasHorizontalScroller(false);
    remarkText_ = std::make_shared<platform::TextView>();
    remarkText_->setFont(platform::Font("Courier", 12));
    remarkText_->setEditable(false);
    remarkView_->setDocumentView(remarkText_);
    addSubview(keylablel_);
    addSubview(searchField_);
    addSubview(keyList_);
    addSubview(remarkView_);
    // Comes last because it writes to both lists and to the remark text, which must exist by now.
    setKeyLabel();
}

void XFormulaKeysView::fill(xviews::XListView& list, const formula::HHKeyListTable& keys) {
    list.showKeyList(keys, 1);
}

// Start state: all category labels, the function list queried with a null category, and the remark
// of the first function.
void XFormulaKeysView::setKeyLabel() {
    fill(*keylablel_, formula::HHFormulaInterface::getKeysLabel());
    fill(*keyList_, formula::HHFormulaInterface::getKeysList(nullptr));
    setRemark(0);
}

void XFormulaKeysView::doSetKeyList() {
    const auto rows = keylablel_->getSelectedRows();
    // The first selected row wins, and without a selection the cursor row stands in. A row without
    // text gives an empty category string, which is not the null passed by setKeyLabel.
    const int64_t row = rows.empty() ? keylablel_->getCursorRow() : rows.front();
    const std::string category = keylablel_->getDataStringAtRow(row, 0).value_or("");
    fill(*keyList_, formula::HHFormulaInterface::getKeysList(category.c_str()));
    // The new list may be shorter than the old one, so the cursor goes back to the top and the
    // remark is set for that same row.
    keyList_->doAction_GoToRow(0);
    setRemark(0);
}

void XFormulaKeysView::doSetKeyRemark() {
    const auto rows = keyList_->getSelectedRows();
    setRemark(rows.empty() ? keyList_->getCursorRow() : rows.front());
}

void XFormulaKeysView::setRemark(int64_t row) {
    std::optional<std::string> name;
    // The function's name is in column 1, whereas the category is read from column 0. A negative
    // row or one past the held rows, as with an empty search result, leaves the name unset, which
    // clears the selected key and blanks the remark.
    if (row >= 0 && row < keyList_->heldRows()) name = keyList_->getDataStringAtRow(row, 1);
    std::string remark;
    if (name && !name->empty()) {
        stringSelectedKey_ = *name;
        stringUsage_ = formula::HHFormulaInterface::getUsage(name->c_str()).value_or("");
        remark = formula::HHFormulaInterface::getKeyRemark(name->c_str()).value_or("");
    } else {
        stringSelectedKey_.clear();
    }
    remarkText_->setFont(platform::Font("Courier", 12));
    remarkText_->setString(remark);
}

// Runs on each text change as well as at the start and end of a search, so the remark follows the
// first match while the user types.
void XFormulaKeysView::search() {
    keyList_->cursorRow = 0;
    fill(*keyList_, formula::HHFormulaInterface::searchKeysList(searchField_->stringValue().c_str()));
    setRemark(0);
}

void XFormulaKeysView::searchFieldDidStartSearching(platform::SearchField&) { search(); }
void XFormulaKeysView::searchFieldDidEndSearching(platform::SearchField&) { search(); }
void XFormulaKeysView::searchFieldTextDidChange(platform::SearchField&) { search(); }

// With a 600 by 500 frame at the origin, counted upwards, the remark spans -6 to 194, the category
// list 200 to 492, the function list 200 to 466 and the search field 470 to 492 above it.
void XFormulaKeysView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    // The table's places have y growing upwards; this view is flipped.
    auto place = [&](const std::shared_ptr<platform::View>& v, double px, double py, double pw, double ph) {
        PlaceUpward(v, h, px, py, pw, ph);
    };
    place(keylablel_, x - 6, y + 200, 128, h - 208);
    place(keyList_, x + 126, y + 200, x + w - 144, h - 234);
    place(searchField_, x + 130, y + h - 30, 240, 22);
    place(remarkView_, x - 6, y - 6, w - 4, 200);
    // Follows the placing of the scroll view, so the text is fitted to the new size.
    FitDocument(*remarkView_, *remarkText_);
}

}  // namespace containers
