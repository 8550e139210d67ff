#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "platform/object/Object.h"
#include "platform/ui/KeyCodes.h"

namespace platform {

class Menu;
class View;

// Item states: off, on (a check mark) and mixed (a dash).
enum ControlStateValue : int { kControlStateValueMixed = -1, kControlStateValueOff = 0, kControlStateValueOn = 1 };

// One entry of a menu: a title with an optional key equivalent, an action, a state, a submenu, or a
// custom view; or a separator line.
class MenuItem : public Object {
    HX_OBJECT(Object)

    MenuItem(std::string title = {}, std::string action = {}, std::string keyEquivalent = {});
    static std::shared_ptr<MenuItem> separatorItem();

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    bool isSeparatorItem() const { return separator_; }

    // The key equivalent: one character ("s"; upper case implies Shift) or "\r", "\x1b", "\t", "\b".
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) { changeProperty("keyEquivalent", keyEquivalent_, std::move(k)); }
    // As shown in the menu ("Ctrl+Shift+S": Command is the Ctrl key here).
    std::string keyEquivalentDisplay() const;
    uint32_t keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(uint32_t m) { changeProperty("keyEquivalentModifierMask", keyModifiers_, m); }

    // The action: a handler, else the selector sent to the target (or, without one, along the key
    // window's responder chain) with the item as argument.
    const std::string& action() const { return action_; }
    void setAction(std::string selector) { changeProperty("action", action_, std::move(selector)); }
    std::shared_ptr<Object> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<Object>& t) { target_ = t; }
    using Handler = std::function<void(MenuItem&)>;
    void setHandler(Handler h) { handler_ = std::move(h); }
    bool hasHandler() const { return static_cast<bool>(handler_); }

    int state() const { return state_; }
    void setState(int s) { changeProperty("state", state_, s); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { changeProperty("enabled", enabled_, on); }
    bool isHidden() const { return hidden_; }
    void setHidden(bool on) { changeProperty("hidden", hidden_, on); }
    long tag() const { return tag_; }
    void setTag(long t) { changeProperty("tag", tag_, t); }
    const std::any& representedObject() const { return represented_; }
    void setRepresentedObject(std::any o) { represented_ = std::move(o); }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string t) { changeProperty("toolTip", toolTip_, std::move(t)); }

    std::shared_ptr<Menu> submenu() const { return submenu_; }
    void setSubmenu(const std::shared_ptr<Menu>& m);
    bool hasSubmenu() const { return submenu_ != nullptr; }
    // A view drawn (and clicked) in place of the title.
    std::shared_ptr<View> view() const { return view_; }
    void setView(const std::shared_ptr<View>& v) { view_ = v; }

    std::shared_ptr<Menu> menu() const { return menu_.lock(); }
    bool isHighlighted() const { return highlighted_; }

    // Internal, for menus.
    void setMenu(const std::shared_ptr<Menu>& m) { menu_ = m; }
    void setHighlighted(bool on) { changeProperty("highlighted", highlighted_, on); }
    // Runs the action; false when it had none that anything answered.
    bool perform();

private:
    std::string title_, action_, keyEquivalent_, toolTip_;
    uint32_t keyModifiers_ = kModifierCommand;
    std::weak_ptr<Object> target_;
    Handler handler_;
    int state_ = kControlStateValueOff;
    bool enabled_ = true;
    bool hidden_ = false;
    bool separator_ = false;
    bool highlighted_ = false;
    long tag_ = 0;
    std::any represented_;
    std::shared_ptr<Menu> submenu_;
    std::shared_ptr<View> view_;
    std::weak_ptr<Menu> menu_;
};

}  // namespace platform
