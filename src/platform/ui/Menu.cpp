/*
 * Keeps an ordered list of menu items, measures it, matches key presses against it and shows it as
 * a pop-up. Items point back to their menu and submenus to the menu above them, and insertion has
 * to set both links. Refreshing, key matching and the search for unresolved items recurse into
 * submenus, while lookups by tag, title or index stay in one list. Showing hands the menu to
 * MenuTracker, which blocks until the user is done; only then is the chosen item performed.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Pasteboard.h"
#include "platform/object/ClassBuilder.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/ui/Actions.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Application.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

HX_CLASS(Menu) {
    c.declare({
        property("title", &Menu::title, &Menu::setTitle),
        property("font", &Menu::font, &Menu::setFont),
        property("minimumWidth", &Menu::minimumWidth, &Menu::setMinimumWidth),
        readonly("numberOfItems", &Menu::numberOfItems),
        readonly("supermenu", &Menu::supermenu),
        method("addItem:", &Menu::addItem),
        method("itemWithTag:", &Menu::itemWithTag),
        method("itemWithTitle:", &Menu::itemWithTitle),
        method("itemAtIndex:", &Menu::itemAtIndex),
        method("removeAllItems", &Menu::removeAllItems),
    });
}

namespace {
constexpr double kItemHeight = 22;
constexpr double kSeparatorHeight = 11;
constexpr double kVerticalPadding = 4;
// The column left of this holds the state mark; MenuView draws titles at the same x, so the two
// must change together.
constexpr double kTitleX = 22;
constexpr double kRightMargin = 20;

}  // namespace

// An upper-case letter implies Shift, so "S" with Command gives "Ctrl+Shift+S", just as "s" with
// Command and Shift does. Without a key the result is empty whatever the mask.
std::string MenuItem::keyEquivalentDisplay() const {
    const MenuItem& item = *this;
    const std::string& k = item.keyEquivalent();
    if (k.empty()) return {};
    std::string out;
    uint32_t m = item.keyEquivalentModifierMask();
    bool upper = k.size() == 1 && std::isupper(static_cast<unsigned char>(k[0]));
    // Command is the Ctrl key here, Control the Super key.
    if (m & kModifierCommand) out += "Ctrl+";
    if (m & kModifierControl) out += "Super+";
    if (m & kModifierOption) out += "Alt+";
    if ((m & kModifierShift) || upper) out += "Shift+";
    if (k == "\r") out += "Enter";
    else if (k == "\x1b") out += "Esc";
    else if (k == "\t") out += "Tab";
    else if (k == "\b") out += "Backspace";
    else {
        std::string u = k;
        for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += u;
    }
    return out;
}

namespace {
double textWidth(const std::string& s, const Font& f) {
    TextAttributes a;
    a.font = f;
    return AttributedString(s, a).size().width;
}

// size() and rectOfItemAtIndex() both take heights from here, which keeps the window as tall as
// its rows.
double itemHeight(const MenuItem& item) {
    if (item.view()) return item.view()->frame().height();
    return item.isSeparatorItem() ? kSeparatorHeight : kItemHeight;
}
}  // namespace

Menu::Menu(std::string title) : title_(std::move(title)) {}

void Menu::addItem(const std::shared_ptr<MenuItem>& item) { insertItem(item, numberOfItems()); }

std::shared_ptr<MenuItem> Menu::addItemWithTitle(const std::string& title, const std::string& action,
                                                 const std::string& keyEquivalent) {
    auto item = std::make_shared<MenuItem>(title, action, keyEquivalent);
    addItem(item);
    return item;
}

// The menu must be owned by a shared_ptr, since the item's link comes from shared_from_this. Null
// items are refused, so the loops over items_ can dereference without a check.
void Menu::insertItem(const std::shared_ptr<MenuItem>& item, long index) {
    if (!item) return;
    // An item lives in one menu at a time.
    if (auto old = item->menu()) old->removeItem(item);
    // Clamped after the removal, because taking the item out of this same menu shortens the list:
    // with A, B, C, inserting A at 3 clamps to 2 and gives B, C, A.
    index = std::clamp(index, 0L, numberOfItems());
    items_.insert(items_.begin() + index, item);
    auto self = std::static_pointer_cast<Menu>(shared_from_this());
    item->setMenu(self);
    // A submenu attached before its item joined a menu had no supermenu to link to; it gets one
    // now.
    if (auto sub = item->submenu()) sub->setSupermenu(self);
}

void Menu::removeItem(const std::shared_ptr<MenuItem>& item) { removeItemAtIndex(indexOfItem(item.get())); }

void Menu::removeItemAtIndex(long index) {
    if (index < 0 || index >= numberOfItems()) return;
    items_[index]->setMenu(nullptr);
    items_.erase(items_.begin() + index);
}

void Menu::removeAllItems() {
    for (auto& i : items_) i->setMenu(nullptr);
    items_.clear();
}

std::shared_ptr<MenuItem> Menu::itemAtIndex(long index) const {
    return index >= 0 && index < numberOfItems() ? items_[index] : nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTag(long tag) const {
    for (auto& i : items_)
        if (i->tag() == tag) return i;
    return nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(const std::string& title) const {
    for (auto& i : items_)
        if (i->title() == title) return i;
    return nullptr;
}

long Menu::indexOfItem(const MenuItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<long>(i);
    return -1;
}

void Menu::update() {
    if (auto d = delegate()) d->menuNeedsUpdate(*this);
    // Copied after the delegate has rebuilt the list, because a submenu's delegate may change this
    // menu during the loop.
    auto copy = items_;
    for (auto& i : copy)
        if (auto sub = i->submenu()) sub->update();
}

namespace {

// Goes depth first, carrying the titles so far in path. A parent that is hidden, disabled or has a
// handler leaves out its whole submenu.
void collectUnresolved(const Menu& menu, const Object* responder, const std::string& path,
                       std::vector<std::string>& out) {
    for (const auto& item : menu.items()) {
        if (!item || item->isSeparatorItem() || item->isHidden() || !item->isEnabled() || item->hasHandler()) continue;
        const std::string title = path.empty() ? item->title() : path + " \u2192 " + item->title();
        if (auto sub = item->submenu()) {
            collectUnresolved(*sub, responder, title, out);
            continue;
        }
        const std::string& selector = item->action();
        if (selector.empty()) {
            out.push_back(title + " (no action)");
            continue;
        }
        // The target is held weakly, so one that has died counts as no target and the responders
        // are asked instead.
        auto target = item->target();
        if (!(target ? target->respondsToSelector(selector) : answersAction(responder, selector)))
            out.push_back(title + " (" + selector + ")");
    }
}

}  // namespace

std::vector<std::string> Menu::unresolvedItems(const Object* responder) const {
    std::vector<std::string> out;
    collectUnresolved(*this, responder, {}, out);
    return out;
}

size_t Menu::sayUnresolvedItems(std::string_view place, const Object* responder) const {
    const std::vector<std::string> dead = unresolvedItems(responder);
    for (const std::string& item : dead) sayDeadAction(place, this, "menu item " + item + " resolves to no method");
    return dead.size();
}

void Menu::sayBeforeShowing(const std::shared_ptr<View>& view) const {
    std::shared_ptr<Responder> responder = view;
    if (!responder)
        if (auto key = Application::shared().keyWindow()) responder = key->firstResponder();
    sayUnresolvedItems(view ? view->className() : std::string("Menu"), responder.get());
}

// Matches in list order, entering a submenu when its item is reached, and stops at the first hit.
// Delegates refresh the items first, so enabled and hidden states are current. Letters are
// compared in lower case and Shift as a flag: "S" with Command wants "s" plus Command and Shift.
bool Menu::performKeyEquivalent(const Event& event) {
    if (event.type != EventType::kKeyDown) return false;
    update();
    std::string key = event.charactersIgnoringModifiers;
    switch (event.keyCode) {
        case kVK_Return:
        case kVK_ANSI_KeypadEnter: key = "\r"; break;
        case kVK_Escape: key = "\x1b"; break;
        case kVK_Tab: key = "\t"; break;
        case kVK_Delete: key = "\b"; break;
        default: break;
    }
    if (key.empty()) return false;
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const uint32_t relevant = kModifierCommand | kModifierControl | kModifierOption | kModifierShift;
    uint32_t pressed = event.modifierFlags & relevant;
    auto items = items_;
    for (auto& item : items) {
        if (item->isSeparatorItem() || item->isHidden()) continue;
        if (auto sub = item->submenu()) {
            if (sub->performKeyEquivalent(event)) return true;
            continue;
        }
        std::string k = item->keyEquivalent();
        if (k.empty() || !item->isEnabled()) continue;
        uint32_t want = item->keyEquivalentModifierMask() & relevant;
        if (k.size() == 1 && std::isupper(static_cast<unsigned char>(k[0]))) want |= kModifierShift;
        for (auto& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The modifiers must match exactly, so Ctrl+S does not fire on Ctrl+Shift+S. The key
        // counts as handled even if perform() returns false.
        if (k == key && want == pressed) {
            Pasteboard::noteUserPaste(ownerView());
            item->perform();
            return true;
        }
    }
    return false;
}

void Menu::performActionForItemAtIndex(long index) {
    if (auto item = itemAtIndex(index)) item->perform();
}

// The widest visible item sets the width, at least 60. A title 80.4 wide needs 22 + 80.4 + 20 =
// 122.4, rounded up to 123; three plain items and a separator are 8 + 66 + 11 = 85 high.
Size Menu::size() const {
    double width = std::max(minimumWidth_, 60.0), height = 2 * kVerticalPadding;
    for (auto& item : items_) {
        if (item->isHidden()) continue;
        height += itemHeight(*item);
        double w = item->view() ? item->view()->frame().width()
                                : kTitleX + textWidth(item->title(), font_) + kRightMargin;
        std::string k = item->keyEquivalentDisplay();
        if (!k.empty()) w += 24 + textWidth(k, font_);
        if (item->hasSubmenu()) w += 12;
        width = std::max(width, std::ceil(w));
    }
    return {width, height};
}

// Hidden items take no space; a hidden or out-of-range index gives a default rectangle. An item, a
// separator and another item start at y 4, 26 and 37.
Rect Menu::rectOfItemAtIndex(long index) const {
    double y = kVerticalPadding, width = size().width;
    for (long i = 0; i < numberOfItems(); ++i) {
        const auto& item = items_[i];
        if (item->isHidden()) {
            if (i == index) return {};
            continue;
        }
        double h = itemHeight(*item);
        if (i == index) return Rect(0, y, width, h);
        y += h;
    }
    return {};
}

bool Menu::popUpMenuPositioningItem(const std::shared_ptr<MenuItem>& item, const Point& location,
                                    const std::shared_ptr<View>& view) {
    if (MenuTracker::active()) return false;  // one menu at a time
    sayBeforeShowing(view);
    Point screen = view ? view->convertPointToScreen(location) : location;
    if (item) {
        long index = indexOfItem(item.get());
        // Moves the menu up by the item's offset, so that this item lands at the location instead
        // of the top edge.
        if (index >= 0) screen.y -= rectOfItemAtIndex(index).y();
    }
    // Blocks in the tracking loop. By its return the windows are closed and no tracker is active,
    // so the action may open another menu.
    auto chosen = MenuTracker::run(std::static_pointer_cast<Menu>(shared_from_this()), screen);
    if (!chosen) return false;
    Pasteboard::noteUserPaste(ownerView() ? ownerView() : view);
    chosen->perform();
    return true;
}

// The nearest menu up the chain with a living owner decides; an expired view is passed over.
std::shared_ptr<View> Menu::ownerView() const {
    for (const Menu* m = this; m;) {
        if (auto v = m->ownerView_.lock()) return v;
        auto up = m->supermenu();
        m = up.get();
        if (!up) break;
    }
    return nullptr;
}

bool Menu::popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event, const std::shared_ptr<View>& view) {
    if (!menu) return false;
    Point p = event.locationInWindow;
    if (auto w = event.windowPtr()) {
        // The next call gets a screen point and no view, so the view's own responders have to be
        // asked here.
        menu->sayBeforeShowing(view);
        return menu->popUpMenuPositioningItem(nullptr, w->convertPointToScreen(p), nullptr);
    }
    return menu->popUpMenuPositioningItem(nullptr, p, view);
}

// Cancelling on an open submenu closes the whole stack; a menu that is not being tracked changes
// nothing.
void Menu::cancelTracking() {
    if (auto* t = MenuTracker::active(); t && t->tracks(this)) t->cancel();
}

bool Menu::isTracking() const {
    auto* t = MenuTracker::active();
    return t && t->tracks(this);
}

std::shared_ptr<MenuItem> Menu::highlightedItem() const {
    auto* t = MenuTracker::active();
    return t ? t->highlightedItem(this) : nullptr;
}

std::vector<std::shared_ptr<Window>> Menu::trackingWindows() {
    auto* t = MenuTracker::active();
    return t ? t->windows() : std::vector<std::shared_ptr<Window>>{};
}

}  // namespace platform
