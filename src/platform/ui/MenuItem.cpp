#include "platform/ui/MenuItem.h"

#include "platform/object/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Window.h"

namespace platform {

MenuItem::MenuItem(std::string title, std::string action, std::string keyEquivalent)
    : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::setTitle(std::string t) { title_ = std::move(t); }

void MenuItem::setSubmenu(const std::shared_ptr<Menu>& m) {
    if (submenu_) submenu_->setSupermenu(nullptr);
    submenu_ = m;
    if (m) m->setSupermenu(menu());
}

bool MenuItem::perform() {
    if (separator_ || !enabled_) return false;
    auto self = std::static_pointer_cast<MenuItem>(shared_from_this());
    if (handler_) {
        handler_(*self);
        return true;
    }
    if (action_.empty()) return false;
    Value arg(self);
    if (auto t = target()) {
        if (!t->respondsToSelector(action_)) return false;
        t->performSelector(action_, std::span<const Value>(&arg, 1));
        return true;
    }
    // No target: the first responder of the key window, then up its chain.
    auto key = Application::shared().keyWindow();
    for (std::shared_ptr<Responder> r = key ? key->firstResponder() : nullptr; r; r = r->nextResponder()) {
        if (r->respondsToSelector(action_)) {
            r->performSelector(action_, std::span<const Value>(&arg, 1));
            return true;
        }
    }
    return false;
}

}  // namespace platform
