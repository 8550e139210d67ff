// Selection, current data, the scripts after clicks and builds, the menus and the visibility helpers.
#include <cmath>

#include "data/ZEDataSource.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "toolbars/ZEUINewToolBarView.h"
#include "widgets/ZEMenu.h"

namespace toolbars {

using Text = std::optional<std::string>;

using controls::ZEUILayerForButton;
using platform::Rect;
using platform::Value;

namespace {

// "check" buttons toggle independently, so selectButton does not clear them when another button is
// chosen. A button without a type is not one of them.
bool isCheckNewToolBarSelection(const ZEUILayerForButton& b) {
    return b.buttonType && platform::asciiEqualsIgnoreCase(*b.buttonType, "check");
}

}  // namespace

// Nothing runs for a missing or empty script, or when addParamForScript gives no result, so
// callers can pass a button's click unchecked.
void ZEUINewToolBarView::runWrapped(const Text& script) {
    if (!script || script->empty()) return;
    if (auto wrapped = addParamForScript(script)) executeScript(*wrapped);
}

void ZEUINewToolBarView::doToolbarClick() {
    runWrapped(script(widgets::ZEScript::click));
}

// Button state 1 means selected and 2 unselected. The value is stored even if no button carries
// it. Missing or empty data unselects everything, "check" buttons included, unless multiple
// selection is on.
void ZEUINewToolBarView::selectButton(const Text& data) {
    HXLOG("{} setcurrent1: {}", name().value_or(""), data.value_or("(null)"));
    currentdata_ = data;
    auto buttons = normaleButtons();
    if (data && !data->empty()) {
        for (const auto& b : buttons) {
            // Each button is cleared just before its own match test, so one pass does both, and
            // two buttons with the same data both end up selected.
            if (!allowsMultipleSelection && !isCheckNewToolBarSelection(*b)) b->setButtonState(2);
            if (!b->data || !platform::asciiEqualsIgnoreCase(*b->data, *data)) continue;
            bool set = true;
            if (isCheckNewToolBarSelection(*b)) {
                const Text n = b->name().empty() ? Text() : Text(b->name());
                // A "check" button is left alone if a click has already set its state. While
                // isRecoverBtnState is on, it must also be in the saved list to be selected.
                set = (!isRecoverBtnState || isBtnInSelectedListByName(n)) && !b->isButtonClicked;
            }
            if (set) b->setButtonState(b->canSelect() ? 1 : 2);
            makeButtonFullVisible(b);
        }
    } else if (!allowsMultipleSelection) {
        for (const auto& b : buttons) b->setButtonState(2);
    }
}

// Copies the fields of each row whose "data" equals the value into currentitem_. The comparison is
// case-sensitive, unlike the one for buttons. A nil field counts as an empty string, and when
// several rows match, later ones overwrite the fields they share.
void ZEUINewToolBarView::fillCurrentitem(const Text& data) {
    if (!data || !dataSource || dataSource->recordCount() == 0) return;
    for (size_t i = 0; i < dataSource->recordCount(); ++i) {
        // Rows are numbered from firstrow: with firstrow 20 and three records, rows 20, 21 and 22
        // are read.
        const int64_t row = dataSource->firstrow + int64_t(i);
        const Value v = dataSource->getFieldValueWithName("data", row);
        if ((v.isNil() ? std::string() : v.stringValue()) != *data) continue;
        for (const auto& [k, value] : dataSource->getFieldValueAtIndex(row)) currentitem_.setObject(value, k);
    }
}

// Selects the button, fills the current item, then redraws. With multiple selection the saved
// names are selected afterwards, so they add to the button that matched the data.
void ZEUINewToolBarView::setCurrentdata(const Text& data) {
    selectButton(data);
    fillCurrentitem(data);
    if (allowsMultipleSelection && !listSelectedName.empty()) {
        auto buttons = normaleButtons();
        for (const auto& n : listSelectedName)
            for (const auto& b : buttons)
                if (b->name() == n) b->setButtonState(1);
    }
    if (auto p = normalButtonParent()) p->redraw();
    setNeedsDisplay(true);
}

// Returns the first selected button in order; with multiple selection there may be others after
// it.
ButtonRef ZEUINewToolBarView::getCurrentSelectedBtn() const {
    for (const auto& b : normaleButtons())
        if (b->buttonState() == 1) return b;
    return nullptr;
}

// The first match wins, ignoring case. Buttons without data never match, and null data gives null,
// but an empty string does match a button whose data is empty.
ButtonRef ZEUINewToolBarView::findButton(const Text& data) const {
    if (!data) return nullptr;
    for (const auto& b : normaleButtons())
        if (b->data && platform::asciiEqualsIgnoreCase(*b->data, *data)) return b;
    return nullptr;
}

ButtonRef ZEUINewToolBarView::findButtonByName(const Text& name) const {
    if (!name) return nullptr;
    for (const auto& b : normaleButtons())
        if (platform::asciiEqualsIgnoreCase(b->name(), *name)) return b;
    return nullptr;
}

// Gives the names joined as in "buy;sell", the form setSelectedBtnName splits again, and an empty
// string when multiple selection is off.
std::string ZEUINewToolBarView::getSelectedBtnName() const {
    if (!allowsMultipleSelection) return {};
    std::string out;
    // A flag rather than a test for empty output, so a first button with an empty name still gets
    // its separator.
    bool first = true;
    for (const auto& b : normaleButtons()) {
        if (b->buttonState() != 1) continue;
        if (!first) out += ';';
        out += b->name();
        first = false;
    }
    return out;
}

// Only adds to the selection: buttons not named keep their state. Without multiple selection, or
// with null, nothing but the redraw happens.
void ZEUINewToolBarView::setSelectedBtnName(const Text& names) {
    if (allowsMultipleSelection && names) {
        // Starting with one part keeps empty pieces: "a;;b" becomes "a", "" and "b", and an empty
        // string becomes one empty part.
        std::vector<std::string> parts(1);
        for (char c : *names) {
            if (c == ';')
                parts.emplace_back();
            else
                parts.back() += c;
        }
        auto buttons = normaleButtons();
        for (const auto& part : parts)
            for (const auto& b : buttons)
                if (platform::asciiEqualsIgnoreCase(b->name(), part) && b->buttonState() == 2)
                    b->setButtonState(1);
        // The names go into the saved list only while this flag is off, and doing so turns it on,
        // so further calls change button states without growing the list.
        if (!isShouldWriteToSelectedList) {
            for (const auto& part : parts) listSelectedName.push_back(part);
            isShouldWriteToSelectedList = true;
        }
    }
    if (auto p = normalButtonParent()) p->redraw();
    setNeedsDisplay(true);
}

// A name that differs only in case counts as present, which keeps the list free of duplicates.
void ZEUINewToolBarView::addSelectedBtnNameToList(const Text& name) {
    if (!name || isBtnInSelectedListByName(name)) return;
    listSelectedName.push_back(*name);
}

// Removes the first entry with exactly this spelling. The button's own state is not touched here;
// updateBtnState brings buttons in line with the list.
void ZEUINewToolBarView::DelSelectedBtnNameFromList(const std::string& name) {
    if (!allowsMultipleSelection || listSelectedName.empty()) return;
    auto it = std::find(listSelectedName.begin(), listSelectedName.end(), name);
    if (it != listSelectedName.end()) listSelectedName.erase(it);
    if (auto p = normalButtonParent()) p->redraw();
    setNeedsDisplay(true);
}

bool ZEUINewToolBarView::isBtnInSelectedListByName(const Text& name) const {
    if (!name) return false;
    for (const auto& n : listSelectedName)
        if (platform::asciiEqualsIgnoreCase(n, *name)) return true;
    return false;
}

// Makes button states follow the saved list in both directions. An empty list means nothing was
// saved, so the states are left as they are instead of all being cleared.
void ZEUINewToolBarView::updateBtnState() {
    if (listSelectedName.empty()) return;
    for (const auto& b : normaleButtons()) {
        const bool listed = isBtnInSelectedListByName(b->name());
        if (b->buttonState() == 1) {
            if (!listed) b->setButtonState(2);
        } else if (listed) {
            b->setButtonState(1);
        }
    }
}

// Applies the initial state in a fixed order: button changes, current value, initial scripts,
// saved list. Selected buttons are added to the list last; done earlier, every selected button
// would count as listed and updateBtnState would have none to unselect.
void ZEUINewToolBarView::initTask() {
    changeButton();
    if (currentdata_) {
        // Passes a copy, because selectButton assigns to currentdata_ while still using its
        // argument.
        setCurrentdata(Text(currentdata_));
        if (initExeToolbarClick) {
            // The click is queued on the main run loop and so does not run inside this call. The
            // weak pointer lets the view go away first, in which case nothing happens.
            std::weak_ptr<ZEUINewToolBarView> weak = self();
            platform::RunLoop::main().post([weak] {
                if (auto t = weak.lock()) t->doClickAction();
            });
        }
    }
    if (initexecutescript)
        for (const auto& b : normaleButtons())
            if (b->buttonState() == 1 && b->click && !b->click->empty()) runWrapped(b->click);
    if (allowsMultipleSelection && !listSelectedName.empty()) updateBtnState();
    for (const auto& b : normaleButtons())
        if (b->buttonState() == 1) addSelectedBtnNameToList(b->name());
}

// Runs the scripts of the selected buttons, not the toolbar's own click script, and leaves the
// selection as it is.
void ZEUINewToolBarView::invokeclick() {
    for (const auto& b : normaleButtons())
        if (b->buttonState() == 1) runWrapped(b->click);
}

void ZEUINewToolBarView::menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) {
    ZEUIView::menuUpdateUI(item);
    auto z = std::dynamic_pointer_cast<widgets::ZEMenuItem>(item);
    // Ticks the item whose name is exactly the current value; other items are not unticked here.
    if (z && currentdata_ && *currentdata_ == z->name) z->setState(1);
}

// ---- menus

std::shared_ptr<widgets::ZEMenu> ZEUINewToolBarView::createButtonMenu() {
    // Lists the buttons that are not wholly inside the view, in bar order, for the "more" menu.
    auto menu = std::make_shared<widgets::ZEMenu>();
    menu->setTitle("hideToolBarItemsMenu");
    const Rect view = bounds();
    for (const auto& b : normaleButtons()) {
        const Rect r = rectInView(*b);
        // Touching an edge still counts as inside. In a view 300 wide, a button from 280 to 320 is
        // listed and one ending at exactly 300 is not.
        const bool inside = r.origin.x >= view.origin.x && r.origin.y >= view.origin.y &&
                            r.origin.x + r.size.width <= view.origin.x + view.size.width &&
                            r.origin.y + r.size.height <= view.origin.y + view.size.height;
        if (inside) continue;
        auto item = std::make_shared<widgets::ZEMenuItem>();
        item->setTitle(b->label().value_or("(null)"));
        item->setEnabled(true);
        // Held weakly, so an open menu does not keep the button alive. buttonOf reads it back with
        // any_cast, which needs exactly this type; change both together.
        item->setRepresentedObject(std::weak_ptr<ZEUILayerForButton>(b));
        std::weak_ptr<ZEUINewToolBarView> weak = self();
        item->setHandler([weak](platform::MenuItem& chosen) {
            if (auto t = weak.lock())
                t->menuItemClick(std::static_pointer_cast<platform::MenuItem>(chosen.shared_from_this()));
        });
        menu->addItem(item);
    }
    return menu;
}

void ZEUINewToolBarView::clickMoreButton(const ButtonRef& more) {
    if (!more) return;
    auto menu = createButtonMenu();
    Rect r = rectInView(*more);
    // Without a window there is nothing to convert through, and the menu opens at the zero point.
    platform::Point location{};
    if (window()) location = convertPointToScreen(r.origin);
    menu->popUpMenuPositioningItem(nullptr, location, nullptr);
}

namespace {

// The button of a menu item: the parent button of an item of a button's menu, else the button an
// overflow-menu item stands for.
ButtonRef buttonOf(const platform::MenuItem& item) {
    // A parent button takes precedence over the represented object. The result is null if the cast
    // fails, the stored type differs or the button is gone, so callers must check it.
    if (const auto* z = dynamic_cast<const widgets::ZEMenuItem*>(&item); z && z->parentButton)
        return std::dynamic_pointer_cast<ZEUILayerForButton>(z->parentButton);
    if (const auto* weak = std::any_cast<std::weak_ptr<ZEUILayerForButton>>(&item.representedObject()))
        return weak->lock();
    return nullptr;
}

}  // namespace

// Handles a choice from the overflow menu: scrolls the button into view, toggles or selects it,
// updates the saved list and the current value, then runs the button's script before the
// toolbar's. The scripts come last so that they see the new selection.
void ZEUINewToolBarView::menuItemClick(const std::shared_ptr<platform::MenuItem>& item) {
    if (!std::dynamic_pointer_cast<widgets::ZEMenuItem>(item)) return;
    auto b = buttonOf(*item);
    if (!b) return;
    makeButtonFullVisible(b);
    if (isCheckNewToolBarSelection(*b))
        b->setButtonState(b->buttonState() == 1 ? 2 : 1);
    else
        b->setButtonState(1);
    // The list must be right before setCurrentdata, which with multiple selection selects every
    // listed name again and would bring back a button just switched off.
    if (b->buttonState() == 1)
        addSelectedBtnNameToList(b->name());
    else if (auto it = std::find(listSelectedName.begin(), listSelectedName.end(), b->name());
             it != listSelectedName.end())
        listSelectedName.erase(it);
    // Tells selectButton that the state is already decided; otherwise setCurrentdata below could
    // select a "check" button again right after it was toggled off.
    b->isButtonClicked = true;
    setCurrentdata(b->data);
    runWrapped(b->click);
    doToolbarClick();
}

// Handles an item from a button's own menu. If the button has menuchangetitle, it takes over the
// item's title, data and script, so later clicks on the button act as that item.
void ZEUINewToolBarView::menuClickItem(const std::shared_ptr<platform::MenuItem>& item) {
    ZEUIView::menuClickItem(item);
    auto z = std::dynamic_pointer_cast<widgets::ZEMenuItem>(item);
    if (!z) return;
    auto b = buttonOf(*z);
    if (!b || !b->menuchangetitle) return;
    b->setLabel(z->title());
    b->ownerButtonData = z->ownerButtonData;
    b->click = z->actionScript;
    b->data = z->data;
    // The owner's data wins when there is any; otherwise the item's own data becomes the current
    // value.
    setCurrentdata(!z->ownerButtonData.empty() ? z->ownerButtonData : z->data);
    // Must be filled in before recordMenuState below, so the new choice is in place when the state
    // is recorded.
    changeButtonInfo =
        encodeChangeButtonInfo({b->name(), z->title(), z->actionScript, z->data, z->ownerButtonData});
    doToolbarClick();
    recordMenuState();
}

bool ZEUINewToolBarView::findMenuWithXMLNode(const platform::XMLElement& node, const Text&,
                                             const Text& data) {
    // Accepts a "menu" node or a parent with such a child, and then insists that "items" is its
    // only child. Items without a data attribute are skipped, the value is compared ignoring case,
    // and null data never matches.
    if (!node) return false;
    platform::XMLElement n = node;
    if (n.name() != "menu") {
        n = {};
        for (const auto& child : node.children())
            if (platform::asciiEqualsIgnoreCase(child.name(), "menu")) {
                n = child;
                break;
            }
        if (!n) return false;
    }
    if (n.name() != "menu") return false;
    auto kids = n.children();
    if (kids.size() != 1 || kids[0].name() != "items") return false;
    for (const auto& it : kids[0].children("menuItem")) {
        if (!it.hasAttribute("data")) continue;
        if (data && platform::asciiEqualsIgnoreCase(it.attribute("data"), *data)) return true;
    }
    return false;
}

// ---- visibility

Rect ZEUINewToolBarView::rectInView(const ZEUILayerForButton& b) const {
    // Button frames are relative to their parent layer, so its origin is added: a button at x =
    // 120 in a parent at -50 is at 70 in the view. Only one level is added.
    Rect r = b.frame();
    if (auto parent = b.superlayer()) {
        r.origin.x += parent->frame().origin.x;
        r.origin.y += parent->frame().origin.y;
    }
    return r;
}

// Horizontally the content must be at least 3 wider than the view, so 302 in 300 does not scroll.
// Vertically it must reach the view's height plus one function button.
bool ZEUINewToolBarView::canScroll() const {
    auto parent = normalButtonParent();
    if (!parent) return false;
    if (horizontal_) return parent->frame().size.width - bounds().size.width >= 3;
    return !(bounds().size.height + kFunctionButtonSize > parent->frame().size.height);
}

// Returns how far the button sticks out: negative past the left edge, positive past the start of
// the function area. A button from 280 to 320 with that area at 300 gives 20; one starting at -15
// gives -15.
double ZEUINewToolBarView::getCurBtnOffset(const ButtonRef& b) const {
    if (!b || !horizontal_ || !canScroll()) return 0;
    const Rect R = rectInView(*b);
    auto fparent = functionButtonParent();
    const Rect F = fparent ? fparent->frame() : Rect{};
    if (R.origin.x < 0.0000001) return R.origin.x;
    if (R.origin.x + R.size.width > F.origin.x) return R.origin.x + R.size.width - F.origin.x;
    return 0;
}

// Scrolls by moving the buttons' frames, so these must already be laid out. The visible range ends
// at the function area if it is shown, else at the end of the button parent. With the end at 250,
// a button from 230 to 290 gives an offset of 40.
void ZEUINewToolBarView::makeButtonFullVisible(const ButtonRef& b) {
    if (!b || !canScroll()) return;
    auto parent = normalButtonParent();
    auto fparent = functionButtonParent();
    const Rect R = rectInView(*b);
    const double lead = horizontal_ ? R.origin.x : R.origin.y;
    const double trail = lead + (horizontal_ ? R.size.width : R.size.height);
    double L;
    if (fparent && !fparent->isHidden())
        L = horizontal_ ? fparent->frame().origin.x : fparent->frame().origin.y;
    else
        L = horizontal_ ? parent->frame().origin.x + parent->frame().size.width
                        : parent->frame().origin.y + parent->frame().size.height;
    double offset = 0;
    if (lead < 0.0000001)
        offset = lead;
    else if (trail > L)
        offset = trail - L;
    fOffset = offset;
    if (std::fabs(offset) < 0.0000001) return;
    // All buttons move by the same offset, which keeps their spacing. The first one's new position
    // becomes leftStartPosition, so a later layoutAutoSize carries on from the scrolled place.
    if (alignment && (platform::asciiEqualsIgnoreCase(*alignment, "left") ||
                      platform::asciiEqualsIgnoreCase(*alignment, "right"))) {
        auto buttons = normaleButtons();
        for (const auto& x : buttons) {
            Rect f = x->frame();
            (horizontal_ ? f.origin.x : f.origin.y) -= offset;
            x->setFrame(f);
        }
        if (!buttons.empty())
            leftStartPosition =
                horizontal_ ? buttons.front()->frame().origin.x : buttons.front()->frame().origin.y;
    }
    // Makes the next right-aligned layout skip once, so that it keeps this scroll position.
    bMouseInOut = true;
}

// Looks for the name as a whole word in a space-separated list, ignoring case, so "add" is not
// found in "address". "add" also needs showaddbutton.
bool ZEUINewToolBarView::isFunctionButtonShow(const Text& name) const {
    if (!name || name->empty() || !needShowFunctionButtons || needShowFunctionButtons->empty()) return false;
    if (*name == "add" && !showaddbutton) return false;
    std::string word;
    auto check = [&] { return platform::asciiEqualsIgnoreCase(word, *name); };
    for (char c : *needShowFunctionButtons) {
        if (c == ' ') {
            if (check()) return true;
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it, so it is tested here.
    return check();
}

// The flag means hidden: true hides the button. "add" and "more" stop at the first match, while
// "move" stands for both "left" and "right" and so goes through the whole list.
void ZEUINewToolBarView::makeFunctionButtonVisible(const Text& name, bool hidden) {
    if (!name || name->empty()) return;
    auto fbs = functionButtons();
    if (fbs.empty()) return;
    const std::string n = platform::asciiLowercase(*name);
    for (const auto& b : fbs) {
        const std::string bn = platform::asciiLowercase(b->name());
        if ((n == "add" || n == "more") && bn == n) {
            // The qualified call goes straight to Layer's version, bypassing any override in the
            // button class.
            b->Layer::setHidden(hidden);
            return;
        }
        if (n == "move" && (bn == "left" || bn == "right")) b->Layer::setHidden(hidden);
    }
}

// Hidden buttons add no width, but the spacing of 1 is counted between all buttons: three with one
// hidden give two button sizes plus 2.
double ZEUINewToolBarView::functionButtonsDistence() const {
    auto fbs = functionButtons();
    double d = 0;
    for (const auto& b : fbs)
        if (!b->isHidden()) d += kFunctionButtonSize;
    if (fbs.size() >= 2) d += double(fbs.size() - 1);
    return d;
}

// Shows the button when there is no name or no list to check against.
bool ZEUINewToolBarView::isButtonNeedShow(const Text& name) const {
    if (!name || name->empty() || !hiddenButtons || hiddenButtons->empty()) return true;
    // Whole names of the comma-separated list, so that "buy,sell" hides neither "sel" nor "b".
    std::string word;
    // The added comma closes the last name, so it is tested inside the loop too. Names are
    // compared exactly and spaces are kept: "buy, sell" hides "buy" but not "sell".
    for (char c : *hiddenButtons + ",") {
        if (c == ',') {
            if (word == *name) return false;
            word.clear();
        } else {
            word += c;
        }
    }
    return true;
}

}  // namespace toolbars
