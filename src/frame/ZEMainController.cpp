/*
 * Keeps the application's main windows: it creates them, files them by window id, holds their
 * stacking order and lets go of them on closing. A tab can be moved to a window of its own, and
 * the mouse monitors steer the window named in the shared drag state. Each such drag event moves
 * the window and updates the dock indicator, which settles the source and target of a docking; the
 * mouse-up then docks the one into the other or places the window beside its origin. The id
 * dictionary and the order list both hold windows strongly, so a closing window has to leave both.
 */
#include "frame/ZEMainController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "browser/ZEBrowserRegistry.h"
#include "browser/ZEUIInnerBrowser.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockIndicatorView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/AppLog.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Screen.h"
#include "shell/ShellState.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace frame {

namespace {
// The controller, the order list and the drag state are never destroyed: a start-up held by a static
// releases the main windows from its destructor at exit, which may run after these would have been
// taken down (when first used after that start-up was made), and must find them whole, not freed.
std::unique_ptr<ZEMainController>& sharedController() {
    static auto* controller = new std::unique_ptr<ZEMainController>;
    return *controller;
}
// Back-most first, front-most last; held strongly while listed.
std::vector<std::shared_ptr<ZEUIMainWindow>>& orderList() {
    static auto* kept = new std::vector<std::shared_ptr<ZEUIMainWindow>>;
    // The pruning below runs on every access, so another call to this function can invalidate
    // iterators into the list. Code that loops over it should fetch the reference once, before the
    // loop.
    auto& list = *kept;
    // A closed window is never a hover or drop target: it leaves at once.
    std::erase_if(list, [](const auto& w) { return !w || w->isClosed(); });
    return list;
}

constexpr double kSnapMargin = 32;
constexpr double kNewWindowOffsetX = 68;
constexpr const char* kDefaultTitle = ZEUIMainWindow::kDefaultTitle;

// A window that reports no title bar height falls back to the height kept in the shell state, so
// the offset of a new window still has a value to work with.
double titleBarOffset(const ZEUIMainWindow& w) {
    return w.titleBarHeight() > 0 ? w.titleBarHeight() : static_cast<double>(shell::state().TitleBarHeight);
}

// Gives null when the key window is of another kind, such as a dialog panel, as well as when there
// is none.
std::shared_ptr<ZEUIMainWindow> keyMainWindow() {
    return std::dynamic_pointer_cast<ZEUIMainWindow>(platform::Application::shared().keyWindow());
}
}  // namespace

// Picks the screen with the largest overlap, then shrinks and shifts the rectangle to fit it. On a
// screen of 1000 by 800 at the origin, a 300 by 200 rectangle at 900, 700 moves to 700, 600. With
// no screens it comes back unchanged.
platform::Rect broughtOnScreen(const platform::Rect& r, const std::vector<platform::Rect>& screens) {
    const platform::Rect* best = nullptr;
    // Starting below zero lets the first screen win even when nothing overlaps, so a rectangle
    // lying off every screen is still brought back. Equal areas keep the earlier screen.
    double bestArea = -1;
    for (const auto& s : screens) {
        const platform::Rect i = s.intersection(r);
        const double area = i.isEmpty() ? 0 : i.width() * i.height();
        if (area > bestArea) {
            best = &s;
            bestArea = area;
        }
    }
    if (!best) return r;
    const platform::Rect& s = *best;
    // The size is limited before the position is clamped; otherwise a rectangle larger than the
    // screen would give std::clamp an upper bound below its lower one, which is undefined.
    const double w = std::min(r.width(), s.width()), h = std::min(r.height(), s.height());
    return {std::clamp(r.x(), s.x(), s.maxX() - w), std::clamp(r.y(), s.y(), s.maxY() - h), w, h};
}

// Tries three layouts in turn: the dropped place if it leaves the source uncovered, then a free
// strip beside the source, then both windows sharing the work area. Only the last one fills in
// out.source, which tells the caller to move the source as well.
BesidePlacement placeBeside(const platform::Rect& dropped, const platform::Rect& source, const platform::Rect& work,
                            const platform::Size& least, const platform::Point& drop) {
    BesidePlacement out{broughtOnScreen(dropped, {work}), std::nullopt};
    const platform::Rect over = out.window.intersection(source);
    // An overlap thinner than one point in either direction counts as none, so windows that merely
    // touch stay where they were dropped.
    if (over.isEmpty() || over.width() < 1 || over.height() < 1) return out;
    const double w = out.window.width(), h = out.window.height(), y = out.window.y();
    const double roomLeft = source.x() - work.x(), roomRight = work.maxX() - source.maxX();
    const bool wantsRight = drop.x >= source.midX();
    // Beside the source where it leaves room enough, the side of the drop first.
    for (const bool right : {wantsRight, !wantsRight}) {
        const double room = right ? roomRight : roomLeft;
        if (room < least.width) continue;
        // The window gives up width to fit the strip, but never below the least width checked
        // above. With a work area 1600 wide and a source from 100 to 900, a window 750 wide
        // dropped on the right becomes 700 wide at x 900.
        const double width = std::min(w, room);
        out.window = {right ? source.maxX() : source.x() - width, y, width, h};
        return out;
    }
    // No room: the two share the work area side by side, the new one on the side of the drop.
    const double half = std::floor(work.width() / 2);
    // When even half the work area is too narrow, the window keeps its dropped place and overlaps
    // the source. Otherwise the right half takes the rounding remainder: a width of 1601 splits
    // into 800 and 801.
    if (half < least.width) return out;
    const platform::Rect left{work.x(), work.y(), half, work.height()};
    const platform::Rect right{work.x() + half, work.y(), work.width() - half, work.height()};
    out.window = wantsRight ? right : left;
    out.source = wantsRight ? left : right;
    return out;
}

ZEMainController* SharedMainController() {
    return sharedController().get();
}

// Replacing the controller destroys the previous one together with its window manager. After a
// null is passed, SharedMainController() returns null, which is why its callers here test the
// result.
void setSharedMainController(std::unique_ptr<ZEMainController> controller) {
    sharedController() = std::move(controller);
}

ZEMainController::ZEMainController() : mainWindowMgr_(std::make_unique<ZEMainWindowMgr>()) {}

ZEMainController::~ZEMainController() = default;

std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::mainWindow() {
    // The cache is weak, so it does not keep the window alive. Once it has expired, the dictionary
    // is searched again and the cache refilled; null means that no filed window is the main one.
    if (auto w = mainWindow_.lock()) return w;
    for (const auto& [id, w] : windowdict_)
        if (w->isMainWindow()) {
            mainWindow_ = w;
            return w;
        }
    return nullptr;
}

std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::activeWindow() const {
    return keyMainWindow();
}

// Takes the window with the highest numeric id. Comparing numbers rather than strings puts "10"
// after "9". An id that does not start with a number parses as 0 and is never chosen, and the main
// window serves as the fallback.
std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::lastWindow() {
    long best = -1;
    for (const auto& [id, w] : windowdict_) best = std::max(best, std::strtol(id.c_str(), nullptr, 10));
    if (best > 0)
        if (auto w = GetWindowByWindID(std::to_string(best))) return w;
    return mainWindow();
}

// The new window takes its place and title from the main window, or else from the key window, and
// without either opens at 640 by 500 with the default title. A requested contentFrame with an
// empty size or a non-finite origin is ignored. The window is filed in the dictionary here, but
// the order list is left to the caller, as moveViewInfoToNewWindow shows.
std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::createWindow(
    const std::shared_ptr<platform::WindowDelegate>& delegate, const platform::Rect& contentFrame,
    bool initDockView) {
    auto ref = mainWindow();
    if (!ref) ref = keyMainWindow();
    platform::Rect frame{0, 0, 640, 500};
    std::string title = kDefaultTitle;
    if (ref) {
        // Screen coordinates run top-down: one title bar lower is a larger y.
        frame = ref->frame().offsetBy(kNewWindowOffsetX, titleBarOffset(*ref));
        title = ref->title();
    }
    // A frame asked for (a tab dragged out lands where it was dropped) wins over the offset place,
    // never below the minimum size.
    if (contentFrame.width() > 0 && contentFrame.height() > 0 && std::isfinite(contentFrame.x()) &&
        std::isfinite(contentFrame.y()))
        frame = platform::Rect(contentFrame.x(), contentFrame.y(), std::max(contentFrame.width(), 640.0),
                               std::max(contentFrame.height(), 500.0));
    auto w = ZEUIMainWindow::create(frame);
    if (!w) return nullptr;
    w->createContentView();
    w->setDelegate(delegate);
    w->buildTitleBar();
    w->setMinSize({640, 500});
    w->setAcceptsMouseMovedEvents(true);
    w->setTitle(title);
    // moveViewInfoToNewWindow passes false here because it fills the empty window with the moved
    // tab itself.
    if (initDockView)
        if (auto view = w->mainView()) view->initDockViews();
    AddWindow(w);
    if (auto view = w->mainView()) view->reflashViews();
    w->doShowToolMenuItem(ZECommonFunction::showsToolMenuItems());
    w->setFrame(frame, true, false);
    w->makeKeyAndOrderFront();
    HXLOG_AS("ZEMainWindowMgr", this, "ZEUIMainWindow init ... count:{} {}", windowdict_.size(), w->windID());
    return w;
}

// The id is the key, so the window must already have its own when it is added; a second window
// with the same id would replace the first.
void ZEMainWindowMgr::AddWindow(const std::shared_ptr<ZEUIMainWindow>& window) {
    if (!window) return;
    window->initColorScheme();
    windowdict_[window->windID()] = window;
}

// Erases by id without comparing the window itself, so a caller that may hold a different window
// under the same id has to check identity first, as mainWindowWillClose does.
void ZEMainWindowMgr::RemoveWindow(const std::shared_ptr<ZEUIMainWindow>& window) {
    if (!window) return;
    window->orderOut();
    windowdict_.erase(window->windID());
}

std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::GetWindowByWindID(const std::string& windID) const {
    auto it = windowdict_.find(windID);
    return it == windowdict_.end() ? nullptr : it->second;
}

// A window already listed keeps its place; bringWindowToZOrderTop is the one that moves it to the
// front.
void addWindowToZOrder(const std::shared_ptr<ZEUIMainWindow>& window) {
    auto& list = orderList();
    if (window && !window->isClosed() && std::find(list.begin(), list.end(), window) == list.end())
        list.push_back(window);
}

void removeWindowFromZOrder(const std::shared_ptr<ZEUIMainWindow>& window) {
    if (!window) return;
    window->orderOut();
    std::erase(orderList(), window);
}

void bringWindowToZOrderTop(const std::shared_ptr<ZEUIMainWindow>& window) {
    if (!window || window->isClosed()) return;
    std::erase(orderList(), window);
    orderList().push_back(window);
}

// The front of the list is the back-most window, not the one the user sees on top.
std::shared_ptr<ZEUIMainWindow> firstWindowInZOrder() {
    return orderList().empty() ? nullptr : orderList().front();
}

// Walks the list from its end, so where windows overlap the front-most one is found. The skip
// argument leaves out a dragged window, which would otherwise cover whatever lies under the
// pointer; null skips nothing.
std::shared_ptr<ZEUIMainWindow> windowAtScreenPoint(const ZEUIMainWindow* skip, const platform::Point& p) {
    const auto& list = orderList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->get() == skip || !(*it)->isVisible()) continue;
        if (platform::pointInRectInclusive(p, (*it)->frame())) return *it;
    }
    return nullptr;
}

// Returns a copy, so a caller can loop over it while windows open, close or change order.
std::vector<std::shared_ptr<ZEUIMainWindow>> windowOrderList() {
    return orderList();
}

// The caller must keep the window alive throughout: the order list and the dictionary may give up
// their references here, and the window's id is still read afterwards.
void mainWindowWillClose(const ZEUIMainWindow& window) {
    std::erase_if(orderList(), [&](const auto& w) { return w.get() == &window; });
    if (auto* controller = SharedMainController()) {
        auto& mgr = controller->mainWindowMgr();
        // The pointer comparison keeps another window filed under the same id from being removed
        // in its place.
        if (auto filed = mgr.GetWindowByWindID(window.windID()); filed.get() == &window)
            mgr.RemoveWindow(filed);
    }
    auto& drag = windowDragState();
    // These references are weak, yet a closed window can live on while something else holds it.
    // Clearing them now keeps a drag in progress from moving it or docking into it.
    for (auto* ref : {&drag.TabDragWindow, &drag.DropTargetWindow, &drag.DragSourceWindow, &drag.TabSourceWindow})
        if (ref->lock().get() == &window) ref->reset();
    // Its page hosts close with it, the cached pages of its tabs included (their state saved, their
    // scripts' contexts dropped): a page whose script was answered the window by "navigate:" would
    // otherwise keep the window, and itself, alive to the end of the process.
    if (!window.windID().empty())
        for (const auto& host : browser::liveBrowsers())
            if (host->windowID == window.windID()) host->closeBrowser();
    // The dropped contexts' wrappers (of the window, its pages) go now, not at some later collection.
    platform::ScriptContext::collectAllGarbage();
}

void releaseMainWindows() {
    orderList().clear();
    windowDragState() = WindowDragState{};
    setSharedMainController(nullptr);
    auto& s = shell::state();
    // Emptying the handles is enough for a later start: dockIndicatorWindow and
    // showPopoverWithView create their objects anew when they find the handle empty.
    for (auto* handle :
         {&s.CurrentDockViewInfo, &s.SharedAppDelegate, &s.SharedPopover, &s.ColorPickerPopover,
          &s.DockIndicatorWindow, &s.TempEffectView, &s.KeyboardGeniusWindow})
        handle->reset();
}

// ---- dragging

WindowDragState& windowDragState() {
    static auto* state = new WindowDragState;  // never destroyed, as above
    return *state;
}

std::shared_ptr<dock::ZUEIDockIndicatorWindow> dockIndicatorWindow() {
    auto& handle = shell::state().DockIndicatorWindow;
    // The cast is unchecked, so nothing but a dock indicator window may ever be stored in this
    // handle.
    auto indicator = std::static_pointer_cast<dock::ZUEIDockIndicatorWindow>(handle);
    if (!indicator) {
        indicator = dock::ZUEIDockIndicatorWindow::create({0, 0, 100, 100});
        indicator->initContentView();
        handle = indicator;
    }
    return indicator;
}

// Moves a tab into a newly created window and returns that window, or null if an argument, the
// controller or the window is missing. The tab leaves the old view before it joins the new one, so
// it is never listed in both.
std::shared_ptr<ZEUIMainWindow> moveViewInfoToNewWindow(const std::shared_ptr<dock::ZEUIDockViewInfo>& tab,
                                                        const std::shared_ptr<ZEUIMainWindow>& source,
                                                        const platform::Rect& rect) {
    auto* controller = SharedMainController();
    if (!tab || !source || !controller) return nullptr;
    auto w = controller->mainWindowMgr().createWindow(source->delegate(), rect, false);
    if (!w) return nullptr;
    auto from = source->mainView();
    auto to = w->mainView();
    if (from && to) {
        from->removeViewInfo(tab.get());
        to->addViewInfo(tab);
        if (auto host = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(tab->getAppView(false))) {
            // The aliasing constructor makes a pointer to the view's delegate base that shares
            // ownership with the view itself.
            host->setBrowserDelegate(std::shared_ptr<browser::ZEUIBrowserDelegate>(
                to, static_cast<browser::ZEUIBrowserDelegate*>(to.get())));
            // The page has to carry the new id, because mainWindowWillClose closes pages by window
            // id: with the old one, closing the source window would also close the page that moved
            // away.
            host->windowID = w->windID();
        }
        tab->objectPacket->windowID = w->windID();
    }
    addWindowToZOrder(w);
    if (to) to->reflashViews();
    if (from) from->reflashViews();
    source->setFrame(source->frame(), true, false);
    if (from) from->reflashViews();
    return w;
}

// Runs on each drag step and handles two kinds of drop: snapping to part of a screen, tried first,
// and docking into another main window. It returns the window under the pointer as the docking
// target, or null when the drag snaps or nothing can be docked.
std::shared_ptr<ZEUIMainWindow> trackDockIndicatorForWindow(const std::shared_ptr<ZEUIMainWindow>& w,
                                                            const platform::Point& m) {
    auto indicator = dockIndicatorWindow();
    auto& drag = windowDragState();
    const int64_t type = indicator->getDockIndicatorDockType();
    // Screen snapping is considered only in these two states. With a type of 0 or more the
    // indicator marks a docking place in a window, and the screen edges are left out of account.
    if (type == -1 || type == -2) {
        std::optional<platform::Rect> area;
        bool screenFound = false;
        for (const auto& screen : platform::Screen::screens()) {
            if (!platform::pointInRectInclusive(m, screen.frame)) continue;
            screenFound = true;
            // Top-down: the visible frame's top is its y, its bottom y + height.
            const platform::Rect V = screen.visibleFrame;
            platform::Rect half;
            bool side = false;
            // For a screen of 1440 by 900 whose visible frame starts at y 25 and ends at 900, a
            // pointer at x 20 selects the left half, 720 by 875. The right edge works alike, while
            // the bottom edge away from the sides selects the lower half. The top edge alone
            // selects nothing.
            if (m.x <= V.x() + kSnapMargin) {
                half = {V.x(), V.y(), V.width() / 2, V.height()};
                side = true;
            } else if (m.x >= V.x() + V.width() - kSnapMargin) {
                half = {V.x() + V.width() / 2, V.y(), V.width() / 2, V.height()};
                side = true;
            } else if (m.y > V.y() + V.height() - kSnapMargin) {
                area = platform::Rect{V.x(), V.y() + V.height() / 2, V.width(), V.height() / 2};
            }
            if (side) {
                // Near a corner the half shrinks to a quarter. In the same example a y of 868 or
                // more takes the lower quarter and a y of 57 or less the upper one, each 437.5
                // high.
                if (m.y >= screen.frame.y() + screen.frame.height() - kSnapMargin)
                    half = {half.x(), half.y() + half.height() / 2, half.width(), half.height() / 2};
                else if (m.y <= V.y() + kSnapMargin)
                    half = {half.x(), half.y(), half.width(), half.height() / 2};
                area = half;
            }
            break;
        }
        if (area) {
            indicator->dockToScreen(*area);
            // Snapping to the screen excludes docking, so the target of an earlier step is dropped
            // and a mouse-up now finds no window to dock into.
            drag.DropTargetWindow.reset();
            indicator->makeKeyAndOrderFront();
            if (auto view = indicator->contentView()) view->setNeedsDisplay(true);
            HXLOG_AS("ZEMainWindowMgr", nullptr, "show");
            return nullptr;
        }
        (void)screenFound;
        // undockToScreen() stands first in the condition so that it runs on every step away from
        // the edges, even when tabs may be dragged out and the branch is not taken.
        if (indicator->undockToScreen() && !shell::state().TabDragOutEnabled) {
            HXLOG_AS("ZEMainWindowMgr", nullptr, "hide");
            indicator->reset();
            indicator->orderOut();
            return nullptr;
        }
    }
    if (!shell::state().TabDragOutEnabled) return nullptr;
    // The first window is never docked into another.
    if (!w || w->isMainWindow()) return nullptr;
    drag.DragSourceWindow = w;
    auto t = windowAtScreenPoint(w.get(), m);
    if (t && platform::pointInRectInclusive(m, t->frame())) {
        // The first step over a target only lays the indicator over it; hit testing for a docking
        // place starts with the next step over the same window. Moving to a different target goes
        // through the other branch again.
        if (drag.IndicatorOverWindow && drag.DropTargetWindow.lock() == t) {
            auto view = t->mainView();
            indicator->hittestDock(m, t, view ? view->dockHead : nullptr, w->title());
        } else {
            drag.IndicatorOverWindow = true;
            indicator->reset();
            platform::Rect r = t->frame();
            // For a target at y 100 with height 600 and a status bar of 20, the indicator gets y
            // 122 and height 558, ending at 680 where the status bar begins.
            const double h = t->mainView() ? t->mainView()->getStatusBarHeight() : 0;
            // Top-down: the area above the status bar, below the title.
            r.size.height -= h + 22;
            r.origin.y += 22;
            indicator->setFrame(r, true, false);
            indicator->makeKeyAndOrderFront();
        }
        if (auto view = indicator->contentView()) view->setNeedsDisplay(true);
    } else if (drag.IndicatorOverWindow) {
        drag.IndicatorOverWindow = false;
        indicator->reset();
        indicator->orderOut();
    }
    drag.DropTargetWindow = t;
    return t;
}

std::shared_ptr<ZEUIMainWindow> trackDockIndicatorForWindow(const std::shared_ptr<ZEUIMainWindow>& w) {
    return trackDockIndicatorForWindow(w, platform::Application::shared().mouseLocation());
}

// Ends a drag that snapped to a screen: the window takes the indicator's frame and the result is
// true. For any other state it returns false and leaves the docking type in place, so that
// dockDraggedWindowIntoTarget can still read it.
bool finishWindowDragUndocked(const std::shared_ptr<ZEUIMainWindow>& w) {
    auto indicator = dockIndicatorWindow();
    // The frame is read before the indicator is reset, while it still marks the snapped area.
    const platform::Rect r = indicator->frame();
    indicator->orderOut();
    if (indicator->getDockIndicatorDockType() != -2) return false;
    windowDragState().IndicatorOverWindow = false;
    indicator->reset();
    indicator->undockToScreen();
    if (w) w->setFrame(r, true, false);
    return true;
}

// Moves the whole dock tree of the dragged window into the target and discards the emptied window.
// A negative docking type, a lost window or a target equal to the source leaves both windows as
// they are, but the target is forgotten in every case.
void dockDraggedWindowIntoTarget() {
    auto indicator = dockIndicatorWindow();
    auto& drag = windowDragState();
    indicator->orderOut();
    drag.IndicatorOverWindow = false;
    const int64_t k = indicator->getDockIndicatorDockType();
    auto target = drag.DropTargetWindow.lock();
    auto source = drag.DragSourceWindow.lock();
    if (k >= 0 && target && source && target != source) {
        auto T = target->mainView();
        auto S = source->mainView();
        if (T && S && S->dockHead) {
            auto head = S->dockHead;
            // The first tab is noted before the tree moves, so that it can be activated once it is
            // part of the target.
            auto first = head->getFirstViewInfo();
            auto onTab = indicator->isDockedOnView() ? indicator->getDockViewInfo() : nullptr;
            // The source gives up its tree before the target takes it, so the two views never
            // share nodes; the local pointer keeps the tree alive in between.
            S->dockHead = nullptr;
            T->addNodeView(head, onTab.get(), static_cast<uint64_t>(k), 0.3);
            T->repairDockNode();
            removeWindowFromZOrder(source);
            if (auto* controller = SharedMainController()) controller->mainWindowMgr().RemoveWindow(source);
            T->reflashViews();
            if (first) T->activeDockViewInfo(first.get());
        }
    }
    drag.DropTargetWindow.reset();
}

// ---- hover and monitors

void mouseMovedInWindow(const std::shared_ptr<ZEUIMainWindow>& w, const platform::Point& p, bool inside) {
    // The hover state is cleared and then filled again by the hit tests below. Comparing it with
    // what the drag state remembers limits redrawing to real changes. The point is in the main
    // view's coordinates when inside is true.
    dock::DockShellState& shell = dock::DockShellState::instance();
    auto& drag = windowDragState();
    shell.clearHover();
    if (inside && w)
        if (auto view = w->mainView()) {
            view->mouseOnMenuBarAtPoint(p);
            if (auto group = view->getDockViewFromPoint(p)) group->mouseDockViewInfoAtPoint(p);
        }
    auto tabView = shell.hoverTabView();
    if (tabView != drag.lastHoverTabView.lock()) {
        if (auto last = drag.lastHoverTabView.lock()) {
            if (last->respondsToSelector("setMouseOnIndex:")) {
                // An index of -1 tells the strip the pointer has left that none of its tabs is
                // hovered any more.
                const platform::Value none(int64_t{-1});
                last->performSelector("setMouseOnIndex:", std::span<const platform::Value>(&none, 1));
            }
            last->setNeedsDisplay(true);
        }
        drag.lastHoverTabView = tabView;
    }
    std::shared_ptr<platform::View> hovered;
    if (auto info = shell.hoverViewInfo()) hovered = info->getAppView(true);
    if (hovered != drag.lastHoverView.lock()) {
        if (auto last = drag.lastHoverView.lock()) last->setNeedsDisplay(true);
        drag.lastHoverView = hovered;
    }
    auto special = shell.hoverToolBar();
    if (special != drag.lastHoverSpecial.lock() && hovered) {
        hovered->setNeedsDisplay(true);
        drag.lastHoverSpecial = special;
    }
}

namespace {

// The strip belongs to the dock view that directly contains the page, so a page without a view or
// placed elsewhere causes no redraw.
void redrawStripOf(const std::shared_ptr<dock::ZEUIDockViewInfo>& info) {
    if (!info) return;
    auto view = info->getAppView(true);
    auto group = view ? std::dynamic_pointer_cast<dock::ZEUIDockView>(view->superview()) : nullptr;
    if (group && group->viewTab) group->viewTab->setNeedsDisplay(true);
}

std::optional<platform::Event> onMouseDown(const platform::Event& e) {
    auto window = e.windowPtr();
    if (auto w = std::dynamic_pointer_cast<ZEUIMainWindow>(window)) {
        if (auto view = w->mainView(); view && view->dockHead) {
            const platform::Point p = view->convertPointFromView(e.locationInWindow, nullptr);
            dock::DockShellState& shell = dock::DockShellState::instance();
            auto tab = view->dockHead->activeViewInfoAtPoint(p);
            auto current = shell.currentTabViewInfo();
            if (tab && tab != current) {
                // The tab that loses its current state and the one that gains it may sit in
                // different groups, so both strips are redrawn.
                redrawStripOf(current);
                redrawStripOf(tab);
                shell.setCurrentTabViewInfo(tab);
            }
        }
    } else if (window && window->isKindOfClass("ZEUIDialogPanel")) {
        window->makeKeyAndOrderFront();
    }
    return e;
}

std::optional<platform::Event> onMouseMoved(const platform::Event& e) {
    const platform::Point m = platform::Application::shared().mouseLocation();
    if (auto w = windowAtScreenPoint(nullptr, m)) {
        auto view = w->mainView();
        mouseMovedInWindow(w, view ? view->convertPointFromScreen(m) : m, true);
    } else {
        mouseMovedInWindow(nullptr, m, false);
    }
    return e;
}

// The pointer on the screen for a drag event: from the window the drag goes to (the one pressed in,
// which stays where it is), as the window system's pointer query may answer the press's place all
// through a drag under a window manager.
platform::Point dragPointOnScreen(const platform::Event& e, const ZEUIMainWindow* moving) {
    // The moving window is excluded because its frame changes with every drag event, which would
    // shift the result of a conversion through it.
    auto window = e.windowPtr();
    if (window && window.get() != moving) return window->convertPointToScreen(e.locationInWindow);
    return platform::Application::shared().mouseLocation();
}

std::optional<platform::Event> onMouseDragged(const platform::Event& e) {
    auto& drag = windowDragState();
    auto w = drag.TabDragWindow.lock();
    if (w && drag.TabDragActive) {
        const platform::Point m = dragPointOnScreen(e, w.get());
        // With the pointer at 500, 300 and a window 640 wide, the new origin is 180, 288. The size
        // stays as it was.
        const platform::Rect f = w->frame();
        // Top-down: the top edge 12 points above the pointer, centred on it.
        w->setFrame({m.x - f.width() * 0.5, m.y - 12, f.width(), f.height()}, false, false);
        // The same point is passed on, so the indicator follows the position the window was given
        // rather than a second pointer query.
        trackDockIndicatorForWindow(w, m);
    }
    return e;
}

std::optional<platform::Event> onMouseUp(const platform::Event& e) {
    auto& drag = windowDragState();
    // Only the window is tested, not TabDragActive, so a press released before the drag became
    // active is cleaned up too.
    if (!drag.TabDragWindow.expired()) {
        auto source = drag.TabSourceWindow.lock();
        dockDraggedWindowIntoTarget();
        // Not docked: a main window of its own beside the one it came from, whole on the screen.
        if (auto w = drag.TabDragWindow.lock(); w && !w->isClosed() && w->isVisible()) {
            const platform::Point m = dragPointOnScreen(e, w.get());
            // The one point rectangle at the pointer picks the screen of the drop, even if most of
            // the window lies on another.
            const platform::Rect work = platform::Screen::screenForRect({m, {1, 1}}).visibleFrame;
            const platform::Size least = w->minSize();
            if (source && source != w && !source->isClosed() && source->isVisible()) {
                const BesidePlacement placed = placeBeside(w->frame(), source->frame(), work, least, m);
                if (placed.source) {
                    // Leaving the zoomed state changes the frame by itself, so it comes before the
                    // half is set.
                    if (source->isZoomed()) source->zoom();
                    source->setFrame(*placed.source, true, false);
                }
                w->setFrame(placed.window, true, false);
            } else {
                w->setFrame(broughtOnScreen(w->frame(), {work}), true, false);
            }
            w->makeKeyAndOrderFront();
        }
        drag.TabDragWindow.reset();
        drag.TabSourceWindow.reset();
        drag.TabDragActive = false;
    }
    return e;
}

}  // namespace

void registerGlobalEvent() {
    // Installed once per application life: a reset of the application drops its monitors, so the
    // tokens of an earlier life are taken out (a no-op then) and the monitors go in again.
    static std::vector<int> tokens;
    auto& app = platform::Application::shared();
    // Without this removal a second registration would run every handler twice for each event.
    for (int token : tokens) app.removeMonitor(token);
    using platform::eventMaskFromType;
    using platform::EventType;
    tokens = {
        app.addLocalMonitorForEventsMatchingMask(eventMaskFromType(EventType::kLeftMouseDown), onMouseDown),
        app.addLocalMonitorForEventsMatchingMask(eventMaskFromType(EventType::kMouseMoved), onMouseMoved),
        app.addLocalMonitorForEventsMatchingMask(eventMaskFromType(EventType::kLeftMouseDragged),
                                                 onMouseDragged),
        app.addLocalMonitorForEventsMatchingMask(eventMaskFromType(EventType::kLeftMouseUp), onMouseUp),
    };
}

// ---- shared popover

void showPopoverWithView(const std::shared_ptr<platform::View>& relativeTo,
                         const std::shared_ptr<platform::View>& content, int preferredEdge, double width,
                         double height, const platform::Rect& rect) {
    // One popover serves all callers, so showing new content replaces what it held before. The
    // content is made visible and resized to the popover's size, and preferredEdge must be a valid
    // RectEdge value because it is cast unchecked.
    if (!relativeTo || !content) return;
    auto& handle = shell::state().SharedPopover;
    auto popover = std::static_pointer_cast<platform::Popover>(handle);
    if (!popover) {
        popover = std::make_shared<platform::Popover>();
        handle = popover;
    }
    popover->setAnimates(false);
    popover->setBehavior(platform::PopoverBehavior::kSemitransient);
    content->setHidden(false);
    content->setFrame({0, 0, width, height});
    popover->setContentView(content);
    popover->setContentSize({width, height});
    popover->showRelativeToRect(rect, relativeTo, static_cast<platform::RectEdge>(preferredEdge));
}

// The popover is closed but its handle stays filled, so the next showPopoverWithView uses it
// again.
void closeSharedPopover() {
    if (auto popover = std::static_pointer_cast<platform::Popover>(shell::state().SharedPopover))
        popover->close();
}

}  // namespace frame
