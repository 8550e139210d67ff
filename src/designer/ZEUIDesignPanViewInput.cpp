// The canvas's input: selecting, moving and resizing by mouse, nudging and stepping by keys, the
// context menu's commands, deletion, and drops from the object library.
#include <cmath>

#include <fmt/format.h>

#include "designer/DesignPage.h"
#include "designer/ZEUIDesignObjectTableView.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDesignMainView.h"
#include "designer/ZEUIDesignPanView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockSplitView.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "platform/AppLog.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XPanelView.h"

namespace designer {

namespace {

using platform::Point;
using platform::Rect;

// A handle's rectangle as clicks and cursors take it: 3 points wider and higher.
Rect grabArea(const Rect& r) {
    // The origin stays put, so the extra 3 points lie only to the right of the handle and below
    // it.
    return {r.x(), r.y(), r.width() + 3, r.height() + 3};
}

// Makes one item that sends the named selector to target and appends it to menu. The tags 1000 to
// 1003 given to the position commands are the values doObjectPosition switches on.
std::shared_ptr<platform::MenuItem> addMenuItem(platform::Menu& menu, const std::string& title, const char* action,
                                                long tag, const std::shared_ptr<platform::Object>& target) {
    auto item = std::make_shared<platform::MenuItem>();
    item->setTitle(title);
    item->setAction(action);
    item->setTag(tag);
    item->setTarget(target);
    menu.addItem(item);
    return item;
}

}  // namespace

// A null source view means the point is in window coordinates, so the result is the event's place
// in the canvas's own coordinates, whichever view it was aimed at.
Point ZEUIDesignPanView::canvasPoint(const platform::Event& e) const {
    return convertPointFromView(e.locationInWindow, nullptr);
}

// Goes from a dock group through its dock info to the active tab and that tab's view. Any missing
// link, or a view that is no dock view, gives null, so callers need to test only the result.
std::shared_ptr<dock::ZEUIDockView> ZEUIDesignPanView::activeContent(
    const std::shared_ptr<dock::ZEUIDockView>& group) const {
    auto info = group ? group->dockInfo() : nullptr;
    auto tab = info ? info->getActiveViewInfo() : nullptr;
    return tab ? std::dynamic_pointer_cast<dock::ZEUIDockView>(tab->getAppView(false)) : nullptr;
}

// The way back from activeContent: looks up the tab that shows content, then the layout node that
// holds the tab, and returns the dock view of the group listing it.
std::shared_ptr<dock::ZEUIDockView> ZEUIDesignPanView::groupHolding(
    const std::shared_ptr<dock::ZEUIDockView>& content) const {
    auto manager = managerView();
    if (!manager || !manager->dockHead || !content) return nullptr;
    auto tab = manager->dockHead->getDockViewInfoByView(content.get());
    auto node = tab ? manager->dockHead->getViewInfoNode(tab.get()) : nullptr;
    if (!node) return nullptr;
    // A node has two sides, and either may be empty or hold other tabs, so the side is chosen by
    // asking whether it lists this tab.
    for (int i = 0; i < 2; ++i)
        if (auto group = node->getDockInfo(i); group && group->hasViewInfo(tab.get())) return group->dockView;
    return nullptr;
}

// Decides what a press takes hold of, and the first match wins: a splitter, a handle of the
// selection, its outline, an object under the pointer, and last the dock tab itself. mouseDragged
// then relies on the state left here: adjustSplitView_, adjustDot_, ptDown_ and rectDown_.
void ZEUIDesignPanView::mouseDown(const platform::Event& e) {
    const Point pt = canvasPoint(e);
    ptDown_ = pt;
    auto manager = managerView();
    if (!manager) return;
    // Assigned on each press that gets this far, so a press away from splitters also clears the
    // one from an earlier drag, which mouseDragged would otherwise keep moving.
    adjustSplitView_ = manager->getSplitViewFromPoint(pt);
    if (adjustSplitView_) {
        adjustSplitView_->mouseDown(e);
        return;
    }
    // -1 stands for moving the whole object; 0 to 7 name the handle that resizes it.
    adjustDot_ = -1;
    if (selectedPacket_) {
        const Rect o = selectedPacket_->getPositionInMainFrame();
        // Taken before the handle and outline tests because both can return early, and the drag
        // that follows measures from this rectangle.
        rectDown_ = selectedPacket_->rectPostionInMainFrame;
        // Handles are tried in index order, so where they overlap on a small object the
        // single-edge handles 0 to 3 win over the corners 4 to 7.
        for (int64_t i = 0; i < 8; ++i)
            if (hasEdgeHandle(*selectedPacket_, i) && platform::pointInRectInclusive(pt, grabArea(getRectAdjustDot(i, o)))) {
                adjustDot_ = i;
                return;
            }
        // On the outline's 2-point band: the selection stays and a drag moves it.
        const Rect p{o.x(), o.y(), o.width() + 2, o.height() + 2};
        // For an outline at 100,100 sized 200 by 50, the tested area runs to 302,152. A press at x
        // 101 or x 300 is on the band, while one at 150,120 is inside it and goes on to the object
        // search below.
        if (platform::pointInRectInclusive(pt, p) &&
            (pt.x <= p.x() + 2 || pt.x >= p.x() + p.width() - 2 || pt.y <= p.y() + 2 || pt.y >= p.y() + p.height() - 2))
            return;
    }
    // A panel not yet listed has no rows to find its dock tabs by.
    if (!manager->arrayObjectsTree()) manager->createObjectsTree();
    auto group = manager->getDockViewFromPoint(pt);
    // The dock view under the pointer becomes the current one before the search, so a press can
    // move the selection from one dock view to another.
    viewDock_ = activeContent(group);
    auto dock = viewDock();
    Packet m = dock ? dock->getSubObjectAtPoint(pt, *this, false) : nullptr;
    if (m) {
        // Brings the packets' canvas rectangles up to date first, since rectDown_ is copied from
        // one of them and a drag may start from this very press.
        dock->convertObjectsRectToMainView(*this);
        rectDown_ = m->rectPostionInMainFrame;
    } else {
        // No object was hit, so a press inside a visible tab bar is passed on to it, with the
        // event's location converted to the bar's own coordinates for the test.
        if (group && group->viewTab && !group->viewTab->isHidden() &&
            platform::pointInRectInclusive(group->viewTab->convertPointFromView(e.locationInWindow, nullptr),
                                           group->viewTab->bounds()))
            group->viewTab->mouseDown(e);
        // The tab bar may just have switched tabs, so the active content is read a second time.
        viewDock_ = activeContent(group);
        dock = viewDock();
        // With no object under the pointer the selection falls back to the dock tab: the row whose
        // object is the tab info showing this dock view. If no row matches, the selection becomes
        // empty.
        if (const auto* tree = manager->arrayObjectsTree())
            for (const auto& row : *tree) {
                auto* tab = row && row->objectPacket
                                ? dynamic_cast<dock::ZEUIDockViewInfo*>(row->objectPacket->object().get())
                                : nullptr;
                if (tab && dock && tab->getAppView(true) == dock) {
                    m = row->objectPacket;
                    break;
                }
            }
    }
    selectedPacket_ = m;
    // A selected packet without a row in the object tree means the tree is out of date, so it is
    // rebuilt before anything looks the selection up there.
    if (m && treeIndexOf(m.get()) < 0) createObjectsTree();
    if (selectedPacket_) convertDock();
    setNeedsDisplay(true);
    actionProperty();
}

// Applies a drag to whatever mouseDown took hold of. Positions are worked out from the press point
// and the rectangle at the press, not from the previous drag event, so rounding does not build up.
void ZEUIDesignPanView::mouseDragged(const platform::Event& e) {
    if (adjustSplitView_) {
        adjustSplitView_->mouseDragged(e);
        // Moving a splitter resizes the views beside it, so the cursor areas and the canvas
        // rectangles of the packets have to be worked out anew.
        resetCursorRects();
        convertAll();
        setNeedsDisplay(true);
        return;
    }
    if (!selectedPacket_) return;
    const Point pt = canvasPoint(e);
    const double x = std::trunc(pt.x), y = std::trunc(pt.y);
    const Rect& r = rectDown_;
    const Point& p = ptDown_;
    // Starts from the current rectangle so that the sides the active handle does not touch keep
    // their values.
    Rect n = selectedPacket_->rectPostionInMainFrame;
    // Moves the top edge and holds the bottom one. With y 100, height 50 and a press at 100, a
    // drag to 120 gives y 120 and height 30; a drag to 148 would leave 2, so height becomes 5 and
    // y 145, with the bottom still at 150.
    const auto top = [&] {
        double ny = y <= 0 ? 0 : y;
        double h = r.height() - (ny - p.y);
        if (h < 5) {
            h = 5;
            ny = r.y() + r.height() - 5;
        }
        n.origin.y = ny;
        n.size.height = h;
    };
    // The origin stays, so only the height changes: with height 50 and a press at 150, a drag to
    // 130 gives 130 - 150 + 50 = 30. It stops at 5 instead of turning over.
    const auto bottom = [&] { n.size.height = std::max(5.0, y - p.y + r.height()); };
    // The same rule as top on the other axis: at the 5-point minimum the x is set from the old
    // right edge, so the object stops shrinking instead of being pushed along.
    const auto left = [&] {
        double nx = x <= 0 ? 0 : x;
        double w = r.width() - (nx - p.x);
        if (w < 5) {
            w = 5;
            nx = r.x() + r.width() - 5;
        }
        n.origin.x = nx;
        n.size.width = w;
    };
    const auto right = [&] { n.size.width = std::max(5.0, x - p.x + r.width()); };
    switch (adjustDot_) {
        case -1:
            // Keeps the pointer at the same spot within the object: with x 40 and a press at 55, a
            // drag to 70 puts the object at 55.
            n.origin.x = x + (r.x() - p.x);
            n.origin.y = y + (r.y() - p.y);
            break;
        case 0: top(); break;
        case 1: bottom(); break;
        case 2: left(); break;
        case 3: right(); break;
        // A corner is two edges at once. The lambdas write separate axes of n, so their order does
        // not matter.
        case 4: top(), left(); break;
        case 5: bottom(), left(); break;
        case 6: top(), right(); break;
        case 7: bottom(), right(); break;
        default: break;
    }
    // Only the origin is held at zero, so an object moved against the canvas's left or top edge
    // stops there with its size unchanged.
    n = {std::trunc(std::max(0.0, n.x())), std::trunc(std::max(0.0, n.y())), std::trunc(n.width()),
         std::trunc(n.height())};
    auto dock = viewDock();
    // The drag was worked out in canvas coordinates, while the packet's frame is relative to its
    // container, so the rectangle is converted before it is stored.
    Rect c = dock ? dock->convertRect(n, *this, selectedPacket_.get()) : Rect{};
    // A record the dock view does not hold (a dock tab) has no frame to move.
    if (dock && (c.width() < 0 || c.height() < 0)) return;
    // Clamped a second time because the container need not start at the canvas's origin: a
    // rectangle at a positive canvas x can still lie left of its container.
    c.origin.x = std::max(0.0, c.x());
    c.origin.y = std::max(0.0, c.y());
    selectedPacket_->setRectFrame(c, nullptr);
    auto view = std::dynamic_pointer_cast<platform::View>(selectedPacket_->object());
    // An object sitting directly in a panel makes the panel set its size again, which has to
    // follow the new frame.
    if (auto panel = view ? std::dynamic_pointer_cast<xviews::XPanelView>(view->superview()) : nullptr)
        panel->setPanelSize();
    // The canvas rectangles are refreshed from the frame just stored before the views are
    // refreshed.
    convertDock();
    reflashView();
}

// Saving is tested before the selection, so it works with nothing selected; the other keys need a
// selected object.
void ZEUIDesignPanView::keyDown(const platform::Event& e) {
    if (e.charactersIgnoringModifiers == "s" && e.hasModifier(platform::kModifierControl)) {
        doSaveAsPage();
        return;
    }
    if (!selectedPacket_) return;
    if (e.charactersIgnoringModifiers == "d" || e.keyCode == 117) {
        deleObject();
        return;
    }
    const Rect f = selectedPacket_->getRectFrame();
    Rect n = f;
    // The arrows step by 5 points, or by 1 with Control held. Shift makes them change the size
    // instead of the position, so the two modifiers can be combined.
    const double s = e.hasModifier(platform::kModifierControl) ? 1 : 5;
    const bool shift = e.hasModifier(platform::kModifierShift);
    switch (e.keyCode) {
        // Codes 123 and 124 work along x, 125 and 126 along y. Shrinking stops at 6 points and
        // moving at 0: a width of 9 less 5 becomes 6, and an x of 3 becomes 0. There is no upper
        // limit.
        case 123:
            if (shift)
                n.size.width = std::max(6.0, std::trunc(f.width() - s));
            else
                n.origin.x = std::max(0.0, std::trunc(f.x() - s));
            break;
        case 124:
            if (shift)
                n.size.width = std::trunc(f.width() + s);
            else
                n.origin.x = std::trunc(f.x() + s);
            break;
        case 125:
            if (shift)
                n.size.height = std::trunc(f.height() + s);
            else
                n.origin.y = std::trunc(f.y() + s);
            break;
        case 126:
            if (shift)
                n.size.height = std::max(6.0, std::trunc(f.height() - s));
            else
                n.origin.y = std::max(0.0, std::trunc(f.y() - s));
            break;
        // Steps the selection through the rows of the object tree, backwards with Shift, and wraps
        // at both ends: with 4 rows, row 3 is followed by row 0, and Shift on row 0 leads to row
        // 3.
        case 48: {
            auto manager = managerView();
            const auto* tree = manager ? manager->arrayObjectsTree() : nullptr;
            if (!tree || tree->empty()) return;
            const int64_t c = static_cast<int64_t>(tree->size());
            const int64_t k = treeIndexOf(selectedPacket_.get());
            // A selection that has no row gives no place to step from, so the first row is taken.
            if (k < 0) {
                selectedPacket_ = (*tree)[0]->objectPacket;
            } else {
                const int64_t next = shift ? (k == 0 ? c - 1 : k - 1) : (k + 1 >= c ? 0 : k + 1);
                setSelectedObjectPacket((*tree)[next]->objectPacket);
            }
            reflashView();
            return;
        }
        default:
            return;
    }
    // A key that changes nothing, such as a move left at x 0, ends here without storing a frame or
    // redrawing.
    if (n == f) return;
    selectedPacket_->setRectFrame(n, nullptr);
    reflashView();
    convertDock();
}

// The base class scrolls first; only then can the packets' canvas rectangles and the cursor areas
// be worked out for the new position.
void ZEUIDesignPanView::scrollWheel(const platform::Event& e) {
    widgets::ZEUIView::scrollWheel(e);
    convertDock();
    resetCursorRects();
    setNeedsDisplay(true);
}

// Offers the object commands when something is selected, otherwise the deletion of the active dock
// tab. Saving as a page is offered in both cases, so the menu is not empty.
std::shared_ptr<platform::Menu> ZEUIDesignPanView::contextMenu() {
    auto menu = std::make_shared<platform::Menu>("Object");
    auto target = shared_from_this();
    if (selectedPacket_) {
        addMenuItem(*menu, "Send to top", "setObjectToTop:", 101, target);
        addMenuItem(*menu, "Send to back", "setObjectToBack:", 102, target);
        menu->addItem(platform::MenuItem::separatorItem());
        addMenuItem(*menu, "Fill Container Horizontally", "doObjectPosition:", 1000, target);
        addMenuItem(*menu, "Fill Container Vertically", "doObjectPosition:", 1001, target);
        addMenuItem(*menu, "Center Horizontally in Container", "doObjectPosition:", 1002, target);
        addMenuItem(*menu, "Center Vertically in Container", "doObjectPosition:", 1003, target);
        menu->addItem(platform::MenuItem::separatorItem());
        addMenuItem(*menu, "Delete", "deleObject:", 103, target);
    } else {
        // The group is found from its content because the canvas remembers the content view, not
        // the group around it.
        auto group = groupHolding(viewDock());
        auto info = group ? group->dockInfo() : nullptr;
        auto tab = info ? info->getActiveViewInfo() : nullptr;
        if (tab && tab->objectPacket)
            addMenuItem(*menu, fmt::format("Delete '{}'", tab->objectPacket->stringObjectName.value_or("")),
                        "deleDockView:", 104, target);
    }
    // Keeps the menu from opening with a separator when neither branch added an item.
    if (menu->numberOfItems() > 0) menu->addItem(platform::MenuItem::separatorItem());
    addMenuItem(*menu, "保存为页面", "doSaveAsPage:", 105, target);
    return menu;
}

void ZEUIDesignPanView::rightMouseUp(const platform::Event& e) {
    // Runs the ordinary press first, so the menu is built for what lies under the pointer and not
    // for an older selection.
    mouseDown(e);
    if (auto menu = contextMenu()) platform::Menu::popUpContextMenu(menu, e, sharedView());
}

void ZEUIDesignPanView::setObjectToTop(const Sender&) {
    if (auto dock = viewDock(); dock && selectedPacket_) dock->sendObjectToTop(selectedPacket_);
}

void ZEUIDesignPanView::setObjectToBack(const Sender&) {
    if (auto dock = viewDock(); dock && selectedPacket_) dock->sendObjectToBack(selectedPacket_);
}

// Fills or centres the selection within its container's bounds, one axis per command, and leaves
// the other axis as it is.
void ZEUIDesignPanView::doObjectPosition(int64_t tag) {
    if (!selectedPacket_) return;
    const Rect b = selectedPacket_->getSuperViewBounds();
    const Rect f = selectedPacket_->getRectFrame();
    Rect n = f;
    switch (tag) {
        case 1000: n = {b.x(), f.y(), b.width(), f.height()}; break;
        case 1001: n = {f.x(), b.y(), f.width(), b.height()}; break;
        // A container 400 wide and an object 100 wide give x 200 - 50 = 150. Nothing is rounded
        // here, so a container of 401 gives 150.5.
        case 1002: n = {b.width() * 0.5 - f.width() * 0.5, f.y(), f.width(), f.height()}; break;
        case 1003: n = {f.x(), b.height() * 0.5 - f.height() * 0.5, f.width(), f.height()}; break;
        default: return;
    }
    selectedPacket_->setRectFrame(n, nullptr);
    convertDock();
    reflashView();
}

// The dock view removes the object and names the packet to select next. With no dock view or no
// selection nothing is removed and the selection ends up empty.
void ZEUIDesignPanView::deleObject(const Sender&) {
    auto dock = viewDock();
    Packet next = dock && selectedPacket_ ? dock->deleteObject(selectedPacket_) : nullptr;
    selectedPacket_ = next;
    setAdjustObject(next);
    // Comes after the removal, so that the deleted object's row is gone before the views are
    // refreshed.
    createObjectsTree();
    if (auto manager = managerView()) manager->reflashViews();
    convertDock();
    setNeedsDisplay(true);
}

void ZEUIDesignPanView::deleDockView(const Sender&) {
    auto manager = managerView();
    auto group = groupHolding(viewDock());
    auto info = group ? group->dockInfo() : nullptr;
    auto tab = info ? info->getActiveViewInfo() : nullptr;
    if (!manager || !tab) return;
    platform::Alert alert;
    alert.setMessageText("Warning");
    alert.setInformativeText(fmt::format("Do you really want to delete '{}' and it's subviews?",
                                         tab->objectPacket ? tab->objectPacket->stringObjectName.value_or("") : ""));
    alert.addButtonWithTitle("Yes?");
    alert.addButtonWithTitle("No");
    // Only the first button goes on; any other answer leaves the layout untouched.
    if (alert.runModal() != platform::kAlertFirstButtonReturn) return;
    if (manager->dockHead) manager->dockHead->removeViewInfo(tab.get());
    manager->reflashViews();
    // The removed tab's content must not stay the current dock view, and the selection may have
    // belonged to it, so both are dropped before the tree is rebuilt.
    viewDock_.reset();
    setAdjustObject(nullptr);
    createObjectsTree();
    setNeedsDisplay(true);
}

// Finds the packet's row and deletes it as a dock tab or as an object, depending on what the
// packet stands for.
void ZEUIDesignPanView::deleteObjectPacket(const Packet& packet) {
    auto manager = managerView();
    const auto* tree = manager ? manager->arrayObjectsTree() : nullptr;
    if (!tree || !packet) return;
    for (const auto& row : *tree) {
        if (!row || !row->objectPacket) continue;
        auto* tab = dynamic_cast<dock::ZEUIDockViewInfo*>(row->objectPacket->object().get());
        // Each tab row passed makes its view the current one, so when the wanted row is reached
        // viewDock_ is that of the last tab at or above it. This relies on the tree listing
        // objects after their tab.
        if (tab) viewDock_ = std::dynamic_pointer_cast<dock::ZEUIDockView>(tab->getAppView(true));
        if (row->objectPacket != packet) continue;
        if (tab)
            deleDockView();
        else
            deleObject();
        // Must leave at once: a deletion can rebuild the tree this loop is walking.
        return;
    }
}

// ---- drops from the library

namespace {

// Asks for the source view first and the dragging source second. Null means the drag did not start
// in the object library, and callers then ignore or refuse it.
std::shared_ptr<ZEUIDesignObjectTableView> libraryOf(platform::DraggingSession& session) {
    auto source = std::dynamic_pointer_cast<ZEUIDesignObjectTableView>(session.sourceView());
    if (!source) source = std::dynamic_pointer_cast<ZEUIDesignObjectTableView>(session.draggingSource());
    return source;
}

}  // namespace

unsigned ZEUIDesignPanView::draggingEntered(platform::DraggingSession& session) {
    auto library = libraryOf(session);
    if (!library) {
        HXLOG("None");
        return platform::kDragOperationNone;
    }
    // Remembered for the whole drag, so the updates that follow do not ask the library again.
    designObeject_ = library->getSelectedObject();
    setNeedsDisplay(true);
    return platform::kDragOperationCopy;
}

// Works out what the canvas shows during a drag and returns whether a drop is accepted. Dock
// entries get a target area and a dock type, other entries an outline at the pointer.
bool ZEUIDesignPanView::updateDrag(const std::shared_ptr<ZEUIDesignObject>& entry, const Point& pt) {
    auto manager = managerView();
    auto d = manager ? manager->getDockViewFromPoint(pt) : nullptr;
    const Rect f = d ? d->convertRectToView(d->bounds(), this) : Rect{};
    if (entry && entry->isDockEntry()) {
        Rect s = f;
        uint64_t kind = dockType_;
        switch (entry->type) {
            // Type 1 covers the view below its top 18 points, whatever part of it the pointer is
            // over.
            case 1002: s = {f.x(), f.y() + 18, f.width(), f.height() - 18}, kind = 1; break;
            case 1001:
                // The pointer's half decides the side, and the exact middle counts as the upper
                // half. In a view at 0,0 sized 400 by 300, y 200 is past 150, so the area is 0,150
                // sized 400 by 150 and the type is 5.
                if (pt.y > f.y() + f.height() * 0.5)
                    s = {f.x(), f.y() + f.height() * 0.5, f.width(), f.height() * 0.5}, kind = 5;
                else
                    s = {f.x(), f.y(), f.width(), f.height() * 0.5}, kind = 4;
                break;
            case 1000:
                // The same choice across the width: 3 for the right half, 2 for the left half and
                // the exact middle.
                if (pt.x > f.x() + f.width() * 0.5)
                    s = {f.x() + f.width() * 0.5, f.y(), f.width() * 0.5, f.height()}, kind = 3;
                else
                    s = {f.x(), f.y(), f.width() * 0.5, f.height()}, kind = 2;
                break;
            default: break;
        }
        // Drag updates arrive constantly, so nothing is redrawn while the target stays the same.
        if (kind == dockType_ && s == rectSplitView_) return true;
        rectSplitView_ = s;
        dockType_ = kind;
        setNeedsDisplay(true);
        return true;
    }
    // A size of -1 marks the outline as absent. Both marks are set before the entry is checked, so
    // a refused entry leaves no outline from an earlier update.
    rectDragging_.size = {-1, -1};
    rectDockSuperView_.size.width = -1;
    if (!entry || !entry->getClass()) return false;
    auto dock = viewDock();
    auto c = dock ? dock->getSubObjectAtPoint(pt, *this, true) : nullptr;
    const double w = entry->size.width, h = entry->size.height;
    // Centres the outline on the pointer: an entry of 100 by 40 at 200,100 gets its origin at
    // 150,80.
    rectDragging_ = {pt.x - w * 0.5, pt.y - h * 0.5, w, h};
    if (c) {
        // Only an object that is a message delegate is marked as the container for the drop, and
        // its canvas rectangle is kept for that.
        if (dynamic_cast<xbase::XMessageDelegate*>(c->object().get())) {
            mouseSubObject_ = c;
            rectDockSuperView_ = c->getPositionInMainFrame();
        } else {
            mouseSubObject_ = nullptr;
        }
    }
    setNeedsDisplay(true);
    return true;
}

unsigned ZEUIDesignPanView::draggingUpdated(platform::DraggingSession& session) {
    auto library = libraryOf(session);
    if (!library) return platform::kDragOperationNone;
    return updateDrag(designObeject_, convertPointFromView(session.draggingLocation(), nullptr))
               ? platform::kDragOperationCopy
               : platform::kDragOperationNone;
}

// Type 0 means that no dock target is chosen, and dropEntry refuses a dock entry in that state.
void ZEUIDesignPanView::endDrag() {
    dockType_ = 0;
    rectDragging_.size = {-1, -1};
    setNeedsDisplay(true);
}

void ZEUIDesignPanView::draggingExited(platform::DraggingSession&) {
    endDrag();
}

bool ZEUIDesignPanView::prepareForDragOperation(platform::DraggingSession& session) {
    if (libraryOf(session)) setNeedsDisplay(true);
    return true;
}

bool ZEUIDesignPanView::performDragOperation(platform::DraggingSession& session) {
    // The drop has to come before endDrag, which resets the dock type the drop reads. If no entry
    // was remembered, the library's current selection is used.
    if (auto library = libraryOf(session))
        dropEntry(designObeject_ ? designObeject_ : library->getSelectedObject(),
                  convertPointFromView(session.draggingLocation(), nullptr), library);
    endDrag();
    return true;
}

// Carries out a drop: a dock entry adds a new tab or splits the view under the pointer, any other
// entry becomes an object in that view's active content.
void ZEUIDesignPanView::dropEntry(const std::shared_ptr<ZEUIDesignObject>& entry, const Point& pt,
                                  const std::shared_ptr<platform::Object>& library) {
    auto manager = managerView();
    auto d = manager ? manager->getDockViewFromPoint(pt) : nullptr;
    // No dock view under the pointer: nothing to split, tab or drop into.
    if (!manager || !d || !entry) return;
    if (entry->isDockEntry()) {
        auto info = d->dockInfo();
        // The group's first tab is the anchor that the new one is tabbed with or docked against; a
        // group without tabs cannot take the drop.
        auto first = info && info->viewInfos && !info->viewInfos->empty() ? info->viewInfos->front() : nullptr;
        if (!first || !manager->dockHead || dockType_ == 0) return;
        // Counted only after the checks, so a refused drop uses up no number.
        dockCount_ += 1;
        const std::string name = fmt::format("Design No.{}", dockCount_);
        auto tab = dock::ZEUIDockViewInfo::create(&dock::ZEUIDockView::staticClass(), name, name);
        tab->isDockLocked = true;
        tab->isHideTitle = true;
        // Type 1 joins the anchor's group as another tab; the remaining types split the space in
        // two equal halves, on the side updateDrag chose.
        if (dockType_ == 1)
            manager->dockHead->tabViewInfo(tab, first.get());
        else
            manager->dockHead->dockViewInfo(tab, first.get(), dockType_, 0.5);
        manager->activeDockViewInfo(tab.get());
        // Read after the tab is activated, so that the next object drop or search works on the new
        // view.
        viewDock_ = std::dynamic_pointer_cast<dock::ZEUIDockView>(tab->getAppView(false));
        manager->dockHead->setTabViewHeight(manager->tabViewHeight);
        manager->reflashViews();
        setAdjustObject(nullptr);
        createObjectsTree();
        resetCursorRects();
    } else {
        viewDock_ = activeContent(d);
        auto dock = viewDock();
        if (!dock) return;
        // Objects are placed in the coordinates of the view that receives them, not in those of
        // the canvas.
        const Point p = dock->convertPointFromView(pt, this);
        objectOrder_ += 1;
        const auto order = static_cast<int64_t>(objectOrder_);
        // The dock view gets the first try at making the object. Only when it returns nothing is
        // one built here from the entry, and that one still has to be added to the dock view.
        Packet r = dock->createObjectSubView(library, p, self(), order);
        if (r) {
            selectedPacket_ = r;
        } else {
            r = CreateDesignObjectFromLibraryEntry(entry, dock, dock.get(), order, p);
            selectedPacket_ = r;
            if (r) dock->addObject(r);
            setAdjustObject(r);
            convertDock();
        }
        convertDock();
        createObjectsTree();
        reflashView();
    }
    // Done after the layout work, so the canvas is again the last view added to the manager.
    manager->addSubview(sharedView());
}

}  // namespace designer

namespace designer {

// Saves the designed panel as a page file, opens it in a new tab where possible, and reports
// failures or objects that had to be left out.
void ZEUIDesignPanView::doSaveAsPage(const Sender&) {
    auto manager = managerView();
    if (!manager) return;
    // The panel's tab names the page: its key the file, its title (without the badge) the caption.
    auto panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(manager);
    auto info = panel ? panel->panelInfo() : nullptr;
    const std::string key = info && info->objectPacket ? info->objectPacket->stringObjectID.value_or("") : "";
    std::string caption = info && info->objectPacket ? info->objectPacket->stringObjectName.value_or("") : "";
    // The search at position 0 only tests whether the caption starts with the badge. The size
    // counts bytes, so the whole multi-byte character goes.
    if (const std::string badge = "💻"; caption.rfind(badge, 0) == 0) caption.erase(0, badge.size());
    std::vector<std::string> leftOut;
    std::string error;
    const auto file = SaveDesignedPage(*manager, key.empty() ? "DesignedPanel" : key, caption, &leftOut, &error);
    platform::Alert alert;
    alert.setMessageText("保存为页面");
    if (!file) {
        HXLOG("the designed page was not saved: {}", error);
        alert.setAlertStyle(platform::AlertStyle::kCritical);
        alert.setInformativeText("页面未能保存: " + error);
        alert.runModal();
        return;
    }
    HXLOG("the designed page is saved as {}", file->string());
    std::shared_ptr<dock::ZEUIDockView> group;
    // Climbs from the manager to the nearest dock group around it. Without one the page is still
    // saved but not opened.
    for (auto v = manager->superview(); v && !group; v = v->superview())
        group = std::dynamic_pointer_cast<dock::ZEUIDockView>(v);
    if (group) dock::DockShellState::instance().openPageFileInNewTab(*group, file->string());
    // A complete save ends without an alert; the user is told only when something is missing from
    // the page.
    if (leftOut.empty()) return;
    std::string names;
    for (const auto& n : leftOut) names += (names.empty() ? "" : ", ") + n;
    HXLOG("objects no page can hold were left out of {}: {}", file->string(), names);
    alert.setAlertStyle(platform::AlertStyle::kWarning);
    alert.setInformativeText("页面已保存, 以下对象不能写入页面: " + names);
    alert.runModal();
}

}  // namespace designer
