#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"
#include "platform/ui/Event.h"
#include "platform/ui/MenuDelegate.h"
#include "platform/ui/MenuItem.h"

namespace platform {

class View;
class Window;

// A list of menu items shown as a pop-up (or as a window's menu bar, for key equivalents). Tracking a
// pop-up runs a nested loop of the main run loop in the event-tracking mode: it returns when an item
// was chosen (its action runs after the menu closed) or the menu was dismissed or cancelled.
class Menu : public Object {
    HX_OBJECT(Object)

    explicit Menu(std::string title = {});

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { changeProperty("title", title_, std::move(t)); }

    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    long numberOfItems() const { return static_cast<long>(items_.size()); }
    void addItem(const std::shared_ptr<MenuItem>& item);
    std::shared_ptr<MenuItem> addItemWithTitle(const std::string& title, const std::string& action = {},
                                               const std::string& keyEquivalent = {});
    void insertItem(const std::shared_ptr<MenuItem>& item, long index);
    void removeItem(const std::shared_ptr<MenuItem>& item);
    void removeItemAtIndex(long index);
    void removeAllItems();
    std::shared_ptr<MenuItem> itemAtIndex(long index) const;
    std::shared_ptr<MenuItem> itemWithTag(long tag) const;
    std::shared_ptr<MenuItem> itemWithTitle(const std::string& title) const;
    long indexOfItem(const MenuItem* item) const;  // -1 when absent
    std::shared_ptr<Menu> supermenu() const { return supermenu_.lock(); }

    void setDelegate(const std::shared_ptr<MenuDelegate>& d) { delegate_ = d; }
    std::shared_ptr<MenuDelegate> delegate() const { return delegate_.lock(); }
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f; }
    double minimumWidth() const { return minimumWidth_; }
    void setMinimumWidth(double w) { changeProperty("minimumWidth", minimumWidth_, w); }

    // Asks the delegate (and the submenus' delegates) to refresh the items.
    void update();
    // Runs the item of the first enabled key equivalent matching the key event; true when one did.
    bool performKeyEquivalent(const Event& event);
    void performActionForItemAtIndex(long index);

    // The items of this menu and its submenus whose action names no method: of the item's target, or
    // without one of `responder` and the responders after it. Each as its titles from this menu down
    // and its selector: "文件 → 新建窗口 (doCreateWindow:)"; an item that does nothing at all (no action,
    // handler or submenu) with "(no action)". Separators, hidden and disabled items, items with a
    // handler and submenu titles are not asked.
    std::vector<std::string> unresolvedItems(const Object* responder = nullptr) const;
    // The same, each said once a run in the log under the menu's owner (`place`); the count of them.
    size_t sayUnresolvedItems(std::string_view place, const Object* responder = nullptr) const;

    // Shows the menu with `item` (or the first item) at `location`, in the view's coordinates, or the
    // screen's when there is no view; returns whether an item was chosen.
    bool popUpMenuPositioningItem(const std::shared_ptr<MenuItem>& item, const Point& location,
                                  const std::shared_ptr<View>& view);
    // The context menu for a mouse event, at the event's location.
    static bool popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event,
                                 const std::shared_ptr<View>& view);
    // Ends tracking without choosing (from a timer or handler running during tracking).
    void cancelTracking();
    void cancelTrackingWithoutAnimation() { cancelTracking(); }
    bool isTracking() const;
    std::shared_ptr<MenuItem> highlightedItem() const;

    // Layout of the items in the menu's window (window coordinates), for drawing and for tests.
    Size size() const;
    Rect rectOfItemAtIndex(long index) const;
    // The windows of the menus open now, outermost first.
    static std::vector<std::shared_ptr<Window>> trackingWindows();

    // The view the menu acts for (a page widget's own menu): choosing one of its items is the user's
    // act in that view (Pasteboard::noteUserPaste). A submenu acts for its supermenu's view.
    void setOwnerView(const std::shared_ptr<View>& view) { ownerView_ = view; }
    std::shared_ptr<View> ownerView() const;

    // Internal.
    // A menu is made just before it shows: what it offers is looked up then.
    void sayBeforeShowing(const std::shared_ptr<View>& view) const;
    void setSupermenu(const std::shared_ptr<Menu>& m) { supermenu_ = m; }

private:
    std::string title_;
    std::vector<std::shared_ptr<MenuItem>> items_;
    std::weak_ptr<Menu> supermenu_;
    std::weak_ptr<MenuDelegate> delegate_;
    std::weak_ptr<View> ownerView_;
    Font font_ = Font::systemFont(13);
    double minimumWidth_ = 0;
};

}  // namespace platform
