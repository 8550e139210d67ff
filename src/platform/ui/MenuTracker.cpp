/*
 * Runs pop-up menus as a stack of levels, the first menu at the bottom and each open submenu above
 * the one it came from. run() opens the first level and blocks in a nested run loop, while
 * handleEvent() turns mouse and key events into highlighting and choosing. Highlighting opens and
 * closes the deeper levels, so the stack follows the highlighted path. Both a choice and a cancel
 * end in finish(), which closes the windows, stops the loop and lets run() return the item without
 * performing it.
 */
#include "platform/ui/MenuTracker.h"

#include <algorithm>
#include <cmath>

#include "platform/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Panel.h"
#include "platform/ui/View.h"

namespace platform {

namespace {
// Points at the tracker on run()'s own stack, so it must be null again before run() returns.
MenuTracker* g_active = nullptr;
// A release this soon after opening, without moving, belongs to the click that opened the menu.
constexpr int64_t kClickThroughMs = 250;
const Color kHighlight = Color::fromRGB255(48, 120, 230);
}  // namespace

// Draws a menu's items in its pop-up window.
class MenuView : public View {
public:
    MenuView(const std::shared_ptr<Menu>& menu, const Rect& frame) : View(frame), menu_(menu) {}
    long highlighted = -1;

    void drawRect(const Rect&) override {
        auto menu = menu_.lock();
        if (!menu) return;
        GraphicsContext& ctx = *GraphicsContext::current();
        Rect b = bounds();
        ctx.setFillColor(Color::fromRGB255(248, 248, 248));
        ctx.fillRect(b);
        ctx.setStrokeColor(Color::fromRGB255(180, 180, 180));
        ctx.setLineWidth(1);
        ctx.strokeRect(b.insetBy(0.5, 0.5));
        for (long i = 0; i < menu->numberOfItems(); ++i) {
            auto item = menu->itemAtIndex(i);
            if (item->isHidden() || item->view()) continue;
            Rect r = menu->rectOfItemAtIndex(i);
            if (item->isSeparatorItem()) {
                ctx.setStrokeColor(Color::fromRGB255(210, 210, 210));
                ctx.strokeLine({r.x() + 6, std::floor(r.midY()) + 0.5}, {r.maxX() - 6, std::floor(r.midY()) + 0.5});
                continue;
            }
            bool lit = i == highlighted && item->isEnabled();
            if (lit) {
                ctx.setFillColor(kHighlight);
                ctx.fillPath(BezierPath::roundedRect(r.insetBy(4, 1), 4, 4));
            }
            TextAttributes a;
            a.font = menu->font();
            a.foreground = !item->isEnabled() ? Color::fromRGB255(160, 160, 160) : lit ? Color::whiteColor() : Color::blackColor();
            AttributedString title(item->title(), a);
            double ty = r.y() + (r.height() - title.lineHeight()) / 2;
            // Same x as kTitleX in Menu.cpp, which size() uses to work out the width.
            title.drawAtPoint(ctx, {22, ty});
            if (item->state() != kControlStateValueOff)
                AttributedString(item->state() == kControlStateValueOn ? "\u2713" : "\u2013", a).drawAtPoint(ctx, {7, ty});
            std::string k = item->keyEquivalentDisplay();
            // In a menu 200 wide the key text ends at 190, or at 178 beside a submenu arrow, which
            // spans 183 to 188.
            double right = r.maxX() - (item->hasSubmenu() ? 22 : 10);
            if (!k.empty()) {
                AttributedString key(k, a);
                key.drawAtPoint(ctx, {right - key.size().width, ty});
            }
            if (item->hasSubmenu()) {
                double mx = r.maxX() - 14, my = r.midY();
                BezierPath p;
                p.moveTo({mx - 3, my - 4});
                p.lineTo({mx + 2, my});
                p.lineTo({mx - 3, my + 4});
                ctx.setStrokeColor(a.foreground);
                ctx.setLineWidth(1.5);
                ctx.strokePath(p);
            }
        }
    }

private:
    std::weak_ptr<Menu> menu_;
};

MenuTracker* MenuTracker::active() { return g_active; }

// Returns the chosen item, or null after a cancel, for a null menu or while another tracker is
// active. The opening time and pointer position are stored first because handleEvent() measures
// the opening click against them.
std::shared_ptr<MenuItem> MenuTracker::run(const std::shared_ptr<Menu>& menu, const Point& screenTopLeft) {
    if (g_active || !menu) return nullptr;
    MenuTracker tracker;
    g_active = &tracker;
    tracker.openedMs_ = RunLoop::main().nowMs();
    tracker.openedAt_ = Application::shared().mouseLocation();
    tracker.open(menu, screenTopLeft);
    // Windows that were in the middle of a click lose it to the menu.
    for (auto& w : Application::shared().windows()) w->resetMouseState();
    // If tracking already ended while opening, finish() found no tracking loop to stop, and one
    // entered now would have nothing to end it.
    if (!tracker.done_) RunLoop::main().runModal(kEventTrackingRunLoopMode);
    g_active = nullptr;
    return tracker.chosen_;
}

void MenuTracker::open(const std::shared_ptr<Menu>& menu, Point topLeft) {
    menu->update();
    if (auto d = menu->delegate()) d->menuWillOpen(*menu);
    Size size = menu->size();
    // Keep the menu on the screen that holds its corner.
    for (const Screen& s : Application::shared().backend().screens()) {
        const Rect& v = s.visibleFrame;
        if (!s.frame.contains(topLeft)) continue;
        // Pulls the menu back from the right edge: 186 wide at x 900 on a visible area from 0 to
        // 1000 moves to 814. The outer max wins for a menu larger than the area, keeping its top
        // left corner in view.
        topLeft.x = std::max(v.x(), std::min(topLeft.x, v.maxX() - size.width));
        topLeft.y = std::max(v.y(), std::min(topLeft.y, v.maxY() - size.height));
    }
    Level level;
    level.menu = menu;
    level.window = Panel::create(Rect(topLeft, size), kWindowStyleBorderless);
    level.window->setLevel(kPopUpMenuWindowLevel);
    level.view = std::make_shared<MenuView>(menu, Rect({0, 0}, size));
    for (long i = 0; i < menu->numberOfItems(); ++i) {
        auto item = menu->itemAtIndex(i);
        if (auto v = item->view(); v && !item->isHidden()) {
            v->setFrame(menu->rectOfItemAtIndex(i));
            level.view->addSubview(v);
        }
    }
    level.window->setContentView(level.view);
    level.window->orderFront();
    levels_.push_back(level);
}

// Keeps levels 0 to depth and closes the rest, deepest first: with three open, depth 0 leaves one.
// Each level is popped before its delegate is told, so a delegate that calls back finds it gone.
// Custom views are detached so that the next opening can place them again.
void MenuTracker::closeLevelsAbove(size_t depth) {
    while (levels_.size() > depth + 1) {
        Level l = levels_.back();
        levels_.pop_back();
        for (auto& item : l.menu->items())
            if (item->view()) item->view()->removeFromSuperview();
        l.window->close();
        if (auto d = l.menu->delegate()) d->menuDidClose(*l.menu);
    }
}

// An index of -1 clears the highlight, and separators and hidden items count as -1. An unchanged
// index returns early, so moving the pointer within an item does not reopen its submenu. Deeper
// levels are closed before a new one opens, which makes the submenu level depth + 1.
void MenuTracker::highlight(size_t depth, long index) {
    Level& l = levels_[depth];
    auto item = l.menu->itemAtIndex(index);
    if (item && (item->isSeparatorItem() || item->isHidden())) index = -1, item = nullptr;
    if (l.highlighted == index) return;
    if (auto old = l.menu->itemAtIndex(l.highlighted)) old->setHighlighted(false);
    l.highlighted = index;
    l.view->highlighted = index;
    if (item) item->setHighlighted(true);
    l.view->setNeedsDisplay(true);
    if (auto d = l.menu->delegate()) d->menuWillHighlightItem(*l.menu, item.get());
    closeLevelsAbove(depth);
    // An enabled item with a submenu opens it beside itself.
    if (item && item->isEnabled() && item->hasSubmenu()) {
        Rect r = l.menu->rectOfItemAtIndex(index);
        // Overlaps the parent by 2 and starts 4 higher, which cancels the menu's top padding and
        // lines the first row up with the parent item.
        Point corner = l.window->convertPointToScreen({r.maxX() - 2, r.y() - 4});
        open(item->submenu(), corner);
    }
}

void MenuTracker::moveHighlight(int step) {
    Level& l = levels_.back();
    long n = l.menu->numberOfItems();
    if (n == 0) return;
    long i = l.highlighted;
    for (long tries = 0; tries < n; ++tries) {
        // Wraps at both ends: with 5 items, up from 0 gives (0 - 1 + 5) % 5 = 4. With nothing
        // highlighted, down starts at the first and up at the last. The limit on tries ends the
        // search when no item can be selected.
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        auto item = l.menu->itemAtIndex(i);
        if (!item->isSeparatorItem() && !item->isHidden() && item->isEnabled()) {
            size_t depth = levels_.size() - 1;
            highlight(depth, i);
            // Moving by keys does not open the submenu; Right does.
            closeLevelsAbove(depth);
            return;
        }
    }
}

// Searches from the deepest level, because a submenu overlaps its parent. Gives the level with
// index -1 on padding inside a menu, and -1 for both outside the menus.
std::pair<int, long> MenuTracker::hit(const Point& screen) const {
    for (int d = static_cast<int>(levels_.size()) - 1; d >= 0; --d) {
        const Level& l = levels_[d];
        if (!l.window->frame().contains(screen)) continue;
        Point p = l.window->convertPointFromScreen(screen);
        for (long i = 0; i < l.menu->numberOfItems(); ++i)
            if (l.menu->rectOfItemAtIndex(i).contains(p)) return {d, i};
        return {d, -1};
    }
    return {-1, -1};
}

void MenuTracker::choose(size_t depth, long index) {
    auto item = levels_[depth].menu->itemAtIndex(index);
    if (!item || item->isSeparatorItem() || !item->isEnabled() || item->hasSubmenu() || item->view()) return;
    finish(item);
}

// done_ is set before delegates hear of the closing, so a cancel from menuDidClose does nothing
// and the first outcome stands.
void MenuTracker::finish(const std::shared_ptr<MenuItem>& chosen) {
    if (done_) return;
    done_ = true;
    chosen_ = chosen;
    if (!levels_.empty()) {
        closeLevelsAbove(0);
        Level l = levels_.front();
        levels_.clear();
        for (auto& item : l.menu->items()) {
            item->setHighlighted(false);
            if (item->view()) item->view()->removeFromSuperview();
        }
        l.window->close();
        if (auto d = l.menu->delegate()) d->menuDidClose(*l.menu);
    }
    if (RunLoop::main().modalDepth() > 0 && RunLoop::main().currentMode() == kEventTrackingRunLoopMode)
        RunLoop::main().stopModal(0);
}

void MenuTracker::cancel() { finish(nullptr); }

bool MenuTracker::tracks(const Menu* menu) const {
    for (auto& l : levels_)
        if (l.menu.get() == menu) return true;
    return false;
}

std::shared_ptr<MenuItem> MenuTracker::highlightedItem(const Menu* menu) const {
    for (auto& l : levels_)
        if (l.menu.get() == menu) return l.menu->itemAtIndex(l.highlighted);
    return nullptr;
}

std::vector<std::shared_ptr<Window>> MenuTracker::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& l : levels_) out.push_back(l.window);
    return out;
}

bool MenuTracker::handleEvent(const Event& event) {
    if (done_) return false;
    auto w = event.windowPtr();
    if (event.isMouseEvent()) {
        if (!w) return true;
        // The event may belong to a window other than the menu under the pointer, so hits are
        // tested in screen coordinates.
        Point screen = w->convertPointToScreen(event.locationInWindow);
        auto [depth, index] = hit(screen);
        // A custom item view takes its own clicks.
        if (depth >= 0 && index >= 0) {
            if (auto item = levels_[depth].menu->itemAtIndex(index); item && item->view()) {
                // Locations are relative to the event's window, so only events of this menu's own
                // window are passed on; others are swallowed.
                if (w == levels_[depth].window) w->sendEvent(event);
                return true;
            }
        }
        Point d = screen - openedAt_;
        // Stays set once the pointer has gone more than 3 away: (2, 2) is 2.8 and does not count,
        // (3, 1) is 3.2 and does.
        if (std::hypot(d.x, d.y) > 3) moved_ = true;
        switch (event.type) {
            case EventType::kMouseMoved:
            case EventType::kLeftMouseDragged:
            case EventType::kRightMouseDragged:
            case EventType::kOtherMouseDragged:
                if (depth >= 0) highlight(depth, index);
                return true;
            case EventType::kLeftMouseDown:
            case EventType::kRightMouseDown:
            case EventType::kOtherMouseDown:
                // A press outside every menu dismisses them without acting on what lies below.
                if (depth < 0) cancel();
                return true;
            case EventType::kLeftMouseUp:
            case EventType::kRightMouseUp:
            case EventType::kOtherMouseUp: {
                // A still release after 120 ms is ignored, one after 300 ms chooses; once the
                // pointer has moved, even the early one chooses, so press, drag and release works.
                bool early = !moved_ && RunLoop::main().nowMs() - openedMs_ < kClickThroughMs;
                if (depth >= 0 && index >= 0 && !early) choose(depth, index);
                return true;
            }
            default:
                return true;
        }
    }
    if (event.type == EventType::kKeyDown) {
        size_t depth = levels_.size() - 1;
        switch (event.keyCode) {
            case kVK_Escape: cancel(); break;
            case kVK_DownArrow: moveHighlight(1); break;
            case kVK_UpArrow: moveHighlight(-1); break;
            case kVK_RightArrow: {
                Level& l = levels_.back();
                auto item = l.menu->itemAtIndex(l.highlighted);
                if (item && item->hasSubmenu() && item->isEnabled()) {
                    l.highlighted = -1;  // re-highlight opens the submenu
                    highlight(depth, l.menu->indexOfItem(item.get()));
                    if (levels_.size() > depth + 1) {
                        levels_.back().highlighted = -1;
                        moveHighlight(1);
                    }
                }
                break;
            }
            case kVK_LeftArrow:
                // Closes just the deepest level: at depth 2, levels 0 and 1 remain. The first menu
                // stays open.
                if (depth > 0) closeLevelsAbove(depth - 1);
                break;
            case kVK_Return:
            case kVK_ANSI_KeypadEnter:
            case kVK_Space:
                if (levels_.back().highlighted >= 0) choose(depth, levels_.back().highlighted);
                break;
            default: break;
        }
        // Keys without a meaning here are swallowed too, so typing does not go past the menu.
        return true;
    }
    return event.isKeyEvent() || event.type == EventType::kFlagsChanged;
}

}  // namespace platform
