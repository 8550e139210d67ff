#pragma once

namespace platform {

class Menu;
class MenuItem;

// Observer of a menu; every method has a default.
class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // Before the menu opens or matches a key equivalent: the chance to rebuild or refresh items.
    virtual void menuNeedsUpdate(Menu&) {}
    virtual void menuWillOpen(Menu&) {}
    virtual void menuDidClose(Menu&) {}
    // The highlighted item changed (null: none).
    virtual void menuWillHighlightItem(Menu&, MenuItem*) {}
};

}  // namespace platform
