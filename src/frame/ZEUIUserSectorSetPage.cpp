/*
 * Connects the dialog's widgets to a vector of chosen sector names. onInitialize looks the widgets
 * up by name, binds each button to one of three handlers and fills the list; a handler then finds
 * out which button was pressed by comparing the sender with the stored weak pointers. The vector
 * is the source of truth: deletions change it first, and flashLayout then rebuilds the list's rows
 * from it.
 */
#include "frame/ZEUIUserSectorSetPage.h"

#include <algorithm>

#include "controls/ZEUIButton.h"
#include "data/ZEDataSet.h"
#include "list/ZEColumn.h"
#include "list/ZEUIListView.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

HX_CLASS(ZEUIUserSectorSetPage) {
    using Sender = std::shared_ptr<platform::Object>;
    c.declare({
        method("clickedToolButton:", [](ZEUIUserSectorSetPage& p, Sender s) { p.clickedToolButton(s); }),
        method("clickedAdminButton:", [](ZEUIUserSectorSetPage& p, Sender s) { p.clickedAdminButton(s); }),
        method("clickedMoveButton:", [](ZEUIUserSectorSetPage& p, Sender s) { p.clickedMoveButton(s); }),
    });
}

namespace {

// The caller passes its own __func__, because here it would name this helper instead of the
// handler.
void log(const ZEUIUserSectorSetPage& page, const char* function, const std::string& text) {
    if (platform::AppLog::isRunning()) platform::AppLog::write("ZEUIUserSectorSetPage", &page, function, text);
}

// False when the button is gone or the sender is null. Both sides are compared as platform::Object
// pointers, so the test is one of identity.
template <class T>
bool is(const std::weak_ptr<T>& button, const std::shared_ptr<platform::Object>& sender) {
    auto b = button.lock();
    return b && sender && static_cast<const platform::Object*>(b.get()) == sender.get();
}

}  // namespace

ZEUIUserSectorSetPage::ZEUIUserSectorSetPage() { setTagname(std::string("usersectorset_dialog")); }

void ZEUIUserSectorSetPage::onInitialize() {
    ZEUIPage::onInitialize();
    // A name that is not found, or a widget of another type, ends up as a null pointer after the
    // casts below, and the page works without it.
    auto widget = [this](const char* name) { return getWidgets(name); };
    treeLeft_ = std::dynamic_pointer_cast<list::ZEUIListView>(widget("tree1"));
    listSelected_ = std::dynamic_pointer_cast<list::ZEUIListView>(widget("report1"));
    if (auto chosen = listSelected()) {
        if (auto column = chosen->addColumnWithName("name", "")) column->width = 200;
        // This shared_ptr shares ownership with the page but points to its delegate base, so no
        // second owner is created that would delete the page again.
        chosen->setDelegate(std::shared_ptr<list::ZEUIListViewDelegate>(
            sharedView(), static_cast<list::ZEUIListViewDelegate*>(this)));
    }
    auto self = sharedView();
    // Stores the button for the later sender test and sets its action, which must be spelled as in
    // HX_CLASS above. For a missing button the slot stays empty and matches no sender.
    auto bind = [&](std::weak_ptr<controls::ZEUIButton>& slot, const char* name, const char* action) {
        auto button = std::dynamic_pointer_cast<controls::ZEUIButton>(widget(name));
        slot = button;
        if (button) button->addTarget(self, action);
    };
    bind(buttonOk_, "buttonOk", "clickedToolButton:");
    bind(buttonCancel_, "buttonCancel", "clickedToolButton:");
    bind(buttonAdd_, "buttonAdd", "clickedAdminButton:");
    bind(buttonAddAll_, "buttonAddAll", "clickedAdminButton:");
    bind(buttonDel_, "buttonDel", "clickedAdminButton:");
    bind(buttonDelAll_, "buttonDelAll", "clickedAdminButton:");
    bind(buttonMoveTop_, "buttonMoveTop", "clickedMoveButton:");
    bind(buttonMoveUp_, "buttonMoveUp", "clickedMoveButton:");
    bind(buttonMoveDown_, "buttonMoveDown", "clickedMoveButton:");
    bind(buttonMoveBottom_, "buttonMoveBottom", "clickedMoveButton:");
    // Comes last, once the list is known and has its column, to show the initial names.
    flashLayout();
}

void ZEUIUserSectorSetPage::clickedToolButton(const std::shared_ptr<platform::Object>& sender) {
    if (is(buttonOk_, sender)) log(*this, __func__, "点击确认");
    else if (is(buttonCancel_, sender)) log(*this, __func__, "点击取消");
}

void ZEUIUserSectorSetPage::clickedAdminButton(const std::shared_ptr<platform::Object>& sender) {
    if (is(buttonAdd_, sender)) {
        log(*this, __func__, "添加当前选中");
    } else if (is(buttonAddAll_, sender)) {
        log(*this, __func__, "添加所有");
    } else if (is(buttonDel_, sender)) {
        log(*this, __func__, "删除当前选中");
        auto chosen = listSelected();
        // No list or no selection gives an empty vector, so nothing is erased.
        std::vector<int64_t> rows = chosen ? chosen->selectedRows().value_or(std::vector<int64_t>{}) : std::vector<int64_t>{};
        // Sorting puts equal indexes side by side for unique. A repeated index would otherwise
        // erase a second name that had moved into its place. Rows {2, 0, 2} become {0, 2}; erasing
        // 2 and then 0 from the three initial names leaves "板块2". Indexes outside the vector are
        // skipped.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        // The highest first, so that the lower indexes still name their rows.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (*it >= 0 && *it < static_cast<int64_t>(selectedSector_.size()))
                selectedSector_.erase(selectedSector_.begin() + *it);
        flashLayout();
    } else if (is(buttonDelAll_, sender)) {
        log(*this, __func__, "删除所有");
        selectedSector_.clear();
        flashLayout();
    }
}

void ZEUIUserSectorSetPage::clickedMoveButton(const std::shared_ptr<platform::Object>& sender) {
    if (is(buttonMoveTop_, sender)) log(*this, __func__, "置顶");
    else if (is(buttonMoveUp_, sender)) log(*this, __func__, "上移一行");
    else if (is(buttonMoveDown_, sender)) log(*this, __func__, "下移一行");
    else if (is(buttonMoveBottom_, sender)) log(*this, __func__, "置底");
}

void ZEUIUserSectorSetPage::flashLayout() {
    auto chosen = listSelected();
    if (!chosen) return;
    // The list shows its own rows: the chosen names go into its dataset when it has one.
    if (auto rows = chosen->dataSet()) {
        // Emptied first, or every refresh would append the names again. Records are added in
        // vector order, one value each, because the delete handler uses a row's index as the index
        // into selectedSector_.
        rows->removeAllRecord();
        for (const std::string& name : selectedSector_) rows->appendRecord(platform::Value(platform::Value::Array{platform::Value(name)}));
    }
    // Follows the dataset change, so that the list reloads the new records; it also runs when
    // there is no dataset.
    chosen->reloadData();
    chosen->setNeedsDisplay(true);
}

}  // namespace frame
