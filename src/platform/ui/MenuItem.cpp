/*
 * Builds menu items and runs them. perform() prefers the handler and otherwise sends the action's
 * selector through the application, with the item as sender. The link from a submenu up to its
 * item's menu is set here or in Menu::insertItem, so the two can be attached in either order.
 */
#include "platform/ui/MenuItem.h"
#include "platform/object/ClassBuilder.h"

#include "platform/object/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Window.h"

namespace platform {

HX_CLASS(MenuItem) {
    c.declare({
        property("title", &MenuItem::title, &MenuItem::setTitle),
        property("keyEquivalent", &MenuItem::keyEquivalent, &MenuItem::setKeyEquivalent),
        property("keyEquivalentModifierMask", &MenuItem::keyEquivalentModifierMask,
                 &MenuItem::setKeyEquivalentModifierMask),
        property("action", &MenuItem::action, &MenuItem::setAction),
        property("target", &MenuItem::target, &MenuItem::setTarget),
        property("state", &MenuItem::state, &MenuItem::setState),
        property("enabled", &MenuItem::isEnabled, &MenuItem::setEnabled),
        property("hidden", &MenuItem::isHidden, &MenuItem::setHidden),
        property("tag", &MenuItem::tag, &MenuItem::setTag),
        property("toolTip", &MenuItem::toolTip, &MenuItem::setToolTip),
        property("submenu", &MenuItem::submenu, &MenuItem::setSubmenu),
        readonly("separatorItem", &MenuItem::isSeparatorItem),
        readonly("menu", &MenuItem::menu),
    });
}

MenuItem::MenuItem(std::string title, std::string action, std::string keyEquivalent)
    : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::setTitle(std::string t) { title_ = std::move(t); }

// The old submenu is unlinked before the new one is linked, so setting the same menu again leaves
// it linked. Outside a menu the link stays empty until insertItem.
void MenuItem::setSubmenu(const std::shared_ptr<Menu>& m) {
    if (submenu_) submenu_->setSupermenu(nullptr);
    submenu_ = m;
    if (m) m->setSupermenu(menu());
}

// The item must be owned by a shared_ptr; self keeps it alive while its handler or action runs,
// even if that removes it from its menu.
bool MenuItem::perform() {
    if (separator_ || !enabled_) return false;
    auto self = std::static_pointer_cast<MenuItem>(shared_from_this());
    if (handler_) {
        handler_(*self);
        return true;
    }
    return Application::shared().sendAction(action_, target(), self);
}

}  // namespace platform
