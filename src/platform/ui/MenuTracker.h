#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"

namespace platform {

class Menu;
class MenuItem;
class MenuView;
class Panel;
class Window;

// Internal to menus: the pop-up being tracked, with its open submenus. Application routes every event
// here while one is active.
class MenuTracker {
public:
    static MenuTracker* active();
    // Shows the menu with its top left at a screen point and tracks it until it closes; returns the
    // chosen item (its action not yet run).
    static std::shared_ptr<MenuItem> run(const std::shared_ptr<Menu>& menu, const Point& screenTopLeft);

    // True when the event was the menu's (all mouse and key events are, while tracking).
    bool handleEvent(const Event& event);
    void cancel();
    bool tracks(const Menu* menu) const;
    std::shared_ptr<MenuItem> highlightedItem(const Menu* menu) const;
    std::vector<std::shared_ptr<Window>> windows() const;

private:
    struct Level {
        std::shared_ptr<Menu> menu;
        std::shared_ptr<Panel> window;
        std::shared_ptr<MenuView> view;
        long highlighted = -1;
    };

    void open(const std::shared_ptr<Menu>& menu, Point topLeft);
    void closeLevelsAbove(size_t depth);
    void highlight(size_t depth, long index);
    void finish(const std::shared_ptr<MenuItem>& chosen);
    void choose(size_t depth, long index);
    void moveHighlight(int step);
    // The level and item under a screen point; depth -1 when outside every menu.
    std::pair<int, long> hit(const Point& screen) const;

    std::vector<Level> levels_;
    std::shared_ptr<MenuItem> chosen_;
    bool done_ = false;
    int64_t openedMs_ = 0;
    Point openedAt_;
    bool moved_ = false;
};

}  // namespace platform
