// The canvas: state, selection, refresh and drawing.
#include "designer/ZEUIDesignPanView.h"

#include <algorithm>

#include <fmt/format.h>

#include "designer/DesignDrawing.h"
#include "designer/DesignViewColor.h"
#include "designer/ZEUIDesignObjectsTreeView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "xbase/XActionPacket.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XTabView.h"
#include "xviews/XToolBar.h"

namespace designer {

namespace {

using platform::Rect;

constexpr const char* kFilenamesTypeDesignPanView = "NSFilenamesPboardType";

// A function-local static holds the one hook that all canvases share. It is made on the first call
// and starts empty, so callers test it before calling it. The reference returned lets
// setInspectorHook replace it in place.
ZEUIDesignPanView::InspectorHook& inspectorHook() {
    static ZEUIDesignPanView::InspectorHook hook;
    return hook;
}

// Yields 0 when the sender is null or is not a menu item, so doObjectPosition is then called with
// tag 0.
long tagOf(const std::shared_ptr<platform::Object>& sender) {
    auto item = std::dynamic_pointer_cast<platform::MenuItem>(sender);
    return item ? item->tag() : 0;
}

// The panel's tab closed: the shared inspector and objects tree let go of its design when they show
// it, so that no edit lands in objects nobody sees any more.
void forgetClosedPanel(const ZEUIDesignPanView& canvas) {
    // The canvas holds its manager weakly. Once that dock view is gone there are no rows left to
    // compare with, and nothing is cleared.
    auto manager = canvas.managerView();
    if (!manager) return;
    const auto* rows = manager->arrayObjectsTree();
    // Membership is judged by pointer, not by name, so a like-named record in another panel does
    // not match. A null record or a panel without rows gives false.
    const auto inPanel = [&](const xbase::ZEUIDesignObjectPacket* p) {
        return rows && p && std::any_of(rows->begin(), rows->end(), [&](const auto& r) {
                   return r && r->objectPacket.get() == p;
               });
    };
    // The inspector is shared between panels, so it is emptied only when its object is one of this
    // panel's records. An inspector busy with another design stays as it is.
    if (auto inspector = ZEUIDesignedUtility::shared(); inspector && inPanel(inspector->object().get()))
        inspector->setObject(nullptr, nullptr, nullptr);
    if (auto tree = ZEUIDesignObjectsTreePanelView::current();
        tree && tree->tree()->designMainView() == manager)
        tree->setDesignMainView(nullptr, true);
}

}  // namespace

// Binds selector names to members so they can be called by name. "onPlay" and "setDesignViewFrame"
// run the same method, and "panelDidClose" has no member behind it but goes to forgetClosedPanel.
// Menu actions go through lambdas that take the sender; doObjectPosition gets only the sender's
// tag.
HX_CLASS(ZEUIDesignPanView) {
    using Sender = std::shared_ptr<platform::Object>;
    c.declare({
        method("setManagerView:", &ZEUIDesignPanView::setManagerView),
        method("setDesignViewFrame", &ZEUIDesignPanView::setDesignViewFrame),
        method("onPlay", &ZEUIDesignPanView::setDesignViewFrame),
        method("setSelectedObjectPacket:", &ZEUIDesignPanView::setSelectedObjectPacket),
        method("setAdjustObject:", &ZEUIDesignPanView::setAdjustObject),
        method("reflashView", &ZEUIDesignPanView::reflashView),
        method("actionProperty", &ZEUIDesignPanView::actionProperty),
        method("createObjectsTree", &ZEUIDesignPanView::createObjectsTree),
        method("deleteObjectPacket:", &ZEUIDesignPanView::deleteObjectPacket),
        method("setIsSettingAction:", &ZEUIDesignPanView::setIsSettingAction),
        method("isSettingAction", &ZEUIDesignPanView::isSettingAction),
        method("setObjectToTop:", [](ZEUIDesignPanView& v, Sender s) { v.setObjectToTop(s); }),
        method("setObjectToBack:", [](ZEUIDesignPanView& v, Sender s) { v.setObjectToBack(s); }),
        method("doObjectPosition:", [](ZEUIDesignPanView& v, Sender s) { v.doObjectPosition(tagOf(s)); }),
        method("deleObject:", [](ZEUIDesignPanView& v, Sender s) { v.deleObject(s); }),
        method("deleDockView:", [](ZEUIDesignPanView& v, Sender s) { v.deleDockView(s); }),
        method("doSaveAsPage:", [](ZEUIDesignPanView& v, Sender s) { v.doSaveAsPage(s); }),
        method("panelDidClose", [](ZEUIDesignPanView& v) { forgetClosedPanel(v); }),
    });
}

// Replaces the hook for all canvases at once, since there is a single slot. Passing an empty
// function stops the notices, because reflashView skips an empty hook.
void ZEUIDesignPanView::setInspectorHook(InspectorHook hook) {
    inspectorHook() = std::move(hook);
}

ZEUIDesignPanView::ZEUIDesignPanView() {
    registerForDraggedTypes({kFilenamesTypeDesignPanView, platform::kPasteboardTypeString});
}

// The canvas must already be owned by a shared_ptr, so this cannot be used from the constructor.
// The static cast holds because the object calling it is itself a ZEUIDesignPanView.
std::shared_ptr<ZEUIDesignPanView> ZEUIDesignPanView::self() {
    return std::static_pointer_cast<ZEUIDesignPanView>(shared_from_this());
}

// A view that is not a dock view, or null, leaves the canvas without a manager. The reference is
// weak, so the canvas does not keep the panel alive.
void ZEUIDesignPanView::setManagerView(const std::shared_ptr<platform::View>& manager) {
    managerView_ = std::dynamic_pointer_cast<dock::ZEUIDockView>(manager);
}

// The frame is set before the records' rectangles are converted, because the conversion is given
// this canvas as its target. Without a manager the old frame stays, and the other two steps still
// run.
void ZEUIDesignPanView::setDesignViewFrame() {
    if (auto manager = managerView()) setFrame(manager->bounds());
    convertDock();
    resetCursorRects();
}

void ZEUIDesignPanView::convertDock() {
    if (auto dock = viewDock()) dock->convertObjectsRectToMainView(*this);
}

void ZEUIDesignPanView::convertAll() {
    auto manager = managerView();
    if (manager && manager->dockHead) manager->dockHead->convertObjectsRectToMainView(*this);
}

// Linear search by pointer identity. It gives -1 for a null record, a missing tree or a record not
// in it. 0 is a real result, the first row, and callers treat it differently:
// setSelectedObjectPacket reveals only from row 1 on, while drawRect accepts row 0.
int64_t ZEUIDesignPanView::treeIndexOf(const xbase::ZEUIDesignObjectPacket* packet) const {
    auto manager = managerView();
    const auto* tree = manager ? manager->arrayObjectsTree() : nullptr;
    if (!tree || !packet) return -1;
    for (size_t i = 0; i < tree->size(); ++i)
        if ((*tree)[i] && (*tree)[i]->objectPacket.get() == packet) return static_cast<int64_t>(i);
    return -1;
}

// Compares the key with each record's stringObjectName. A record without a name never matches, and
// with duplicate names the first in tree order wins.
ZEUIDesignPanView::Packet ZEUIDesignPanView::getDesignObjectPacketForKey(const std::string& key) const {
    auto manager = managerView();
    const auto* tree = manager ? manager->arrayObjectsTree() : nullptr;
    if (!tree) return nullptr;
    for (const auto& row : *tree)
        if (row && row->objectPacket && row->objectPacket->stringObjectName == key) return row->objectPacket;
    return nullptr;
}

// Does nothing until a dock view is in hand or while no tree panel lives. The panel is handed over
// before the selection, because the selected record belongs to that panel's rows.
void ZEUIDesignPanView::tellTree(bool force) {
    auto panel = ZEUIDesignObjectsTreePanelView::current();
    if (!viewDock() || !panel) return;
    panel->setDesignMainView(managerView(), force);
    panel->setSelectedObjectPacket(selectedPacket_);
}

void ZEUIDesignPanView::reflashView() {
    if (auto& hook = inspectorHook()) hook(selectedPacket_, viewDock(), *this);
    tellTree(false);
    resetCursorRects();
    setNeedsDisplay(true);
}

// The manager stays the same dock view while its rows are rebuilt, so the tree panel is told with
// force set. An ordinary refresh through reflashView passes false.
void ZEUIDesignPanView::createObjectsTree() {
    if (auto manager = managerView()) manager->createObjectsTree();
    tellTree(true);
}

// Unlike setSelectedObjectPacket, this has no check for an unchanged record, so passing the
// current one again still refreshes the inspector, tree and cursors.
void ZEUIDesignPanView::setAdjustObject(const Packet& packet) {
    selectedPacket_ = packet;
    actionProperty();
}

void ZEUIDesignPanView::setSelectedObjectPacket(const Packet& packet) {
    // Selecting the current record again ends here, with no reveal and no refresh. This also stops
    // the loop if a listener told by reflashView selects the same record back.
    if (packet == selectedPacket_) return;
    selectedPacket_ = packet;
    auto manager = managerView();
    const auto* tree = manager ? manager->arrayObjectsTree() : nullptr;
    const int64_t k = treeIndexOf(packet.get());
    // A null record, one not in the tree (-1) and the first row (0) skip the reveal and leave
    // viewDock_ alone. The selection is still stored and the refresh below still runs.
    if (tree && k >= 1) {
        bool dockFound = false;
        std::shared_ptr<dock::ZEUIDockView> holder;
        int64_t grade = (*tree)[k]->grade;
        // Rows are depth-first, so going backwards the ancestors are the rows whose grade falls
        // below the last one taken. With grades 0, 1, 2, 2, 3 and k = 4, rows 4, 3 and 1 are
        // handled and row 2 is passed over as a sibling branch. Row 0 is left to the fallback
        // after the loop.
        for (int64_t i = k; i >= 1; --i) {
            const auto& row = (*tree)[i];
            if (!row || !row->objectPacket) continue;
            // The selected row's grade equals the starting grade, so it is let through by index;
            // otherwise a selected dock tab or tab page would not be brought forward itself.
            if (i != k && row->grade >= grade) continue;
            grade = row->grade;
            const auto& r = row->objectPacket;
            auto bar = std::dynamic_pointer_cast<xviews::XToolBar>(r->superView());
            // A record whose superview is a tool bar inside a tab view stands for a page of it, so
            // its button is activated by the record's name.
            if (bar && std::dynamic_pointer_cast<xviews::XTabView>(bar->superview())) {
                bar->activeButtonForKey(r->stringObjectName.value_or(""));
            } else if (auto* tab = dynamic_cast<dock::ZEUIDockViewInfo*>(r->object().get())) {
                // Each dock tab on the way up is activated, so nested tabs all come to the front,
                // but only the first one met, the nearest to the record, supplies the holder.
                manager->activeDockViewInfo(tab);
                if (!dockFound) {
                    dockFound = true;
                    holder = std::dynamic_pointer_cast<dock::ZEUIDockView>(tab->getAppView(true));
                }
            }
        }
        // The nearest dock tab above the record holds it: keys and drags edit in that dock view.
        if (!dockFound)
            if (auto* tab = dynamic_cast<dock::ZEUIDockViewInfo*>(
                    (*tree)[0] && (*tree)[0]->objectPacket ? (*tree)[0]->objectPacket->object().get() : nullptr))
                holder = std::dynamic_pointer_cast<dock::ZEUIDockView>(tab->getAppView(true));
        // Without a holder, because no tab was found or its view is not a dock view, the previous
        // dock view stays in hand.
        if (holder) viewDock_ = holder;
    }
    // Bringing pages and tabs forward can affect more than one dock view, so the whole panel is
    // converted, not just the one in hand.
    convertAll();
    setNeedsDisplay(true);
    actionProperty();
}

void ZEUIDesignPanView::setSelectedActionObject(const std::shared_ptr<platform::Object>& view,
                                                const std::shared_ptr<xbase::XActionPacket>& action) {
    // No view: the pick is cleared, so no stale badge stays.
    if (!view) {
        selectedActionPacket_ = nullptr;
        selectedAction_ = nullptr;
        setNeedsDisplay(true);
        return;
    }
    // The same sender and action picked again need no search or conversion, only a redraw.
    if (selectedActionPacket_ && selectedActionPacket_->object() == view && selectedAction_ == action) {
        setNeedsDisplay(true);
        return;
    }
    auto manager = managerView();
    if (const auto* tree = manager ? manager->arrayObjectsTree() : nullptr)
        for (const auto& row : *tree)
            if (row && row->objectPacket && row->objectPacket->object() == view) {
                // The record and its action are set together at the first row whose live object is
                // the given view, so the pair always stems from one call.
                selectedActionPacket_ = row->objectPacket;
                selectedAction_ = action;
                break;
            }
    convertAll();
    setNeedsDisplay(true);
}

void ZEUIDesignPanView::setIsSettingAction(bool on) {
    isSettingAction_ = on;
    setNeedsDisplay(true);
}

// For a scroll view the answer is its document view, so callers get the content and not the
// scrolling frame. Null without a selection.
std::shared_ptr<platform::Object> ZEUIDesignPanView::getViewObject() const {
    if (!selectedPacket_) return nullptr;
    auto object = selectedPacket_->object();
    if (auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(object)) return scroll->documentView();
    return object;
}

// Each handle is centred on its edge midpoint or corner. For a rectangle at (100, 50) sized 200 x
// 80, handle 0 is {195, 47, 10, 6}, centred on (200, 50), and handle 7 is {296, 126, 8, 8},
// centred on (300, 130). An index outside 0..7 gives a 6 x 6 square at the origin of the
// rectangle.
Rect ZEUIDesignPanView::getRectAdjustDot(int64_t i, const Rect& r) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    switch (i) {
        case 0: return {x + w * 0.5 - 5, y - 3, 10, 6};
        case 1: return {x + w * 0.5 - 5, y + h - 3, 10, 6};
        case 2: return {x - 3, y + h * 0.5 - 5, 6, 10};
        case 3: return {x + w - 3, y + h * 0.5 - 5, 6, 10};
        case 4: return {x - 4, y - 4, 8, 8};
        case 5: return {x - 4, y + h - 4, 8, 8};
        case 6: return {x + w - 4, y - 4, 8, 8};
        case 7: return {x + w - 4, y + h - 4, 8, 8};
        default: return {x, y, 6, 6};
    }
}

// Corners (4..7) pass at once. An edge needs two style masks clear, its own and the one four
// higher: for the left edge, 2 and 6.
bool ZEUIDesignPanView::hasEdgeHandle(const xbase::ZEUIDesignObjectPacket& packet, int64_t i) {
    return i >= 4 || (!packet.getEdgeStyleMasksAtStyle(i) && !packet.getEdgeStyleMasksAtStyle(i + 4));
}

void ZEUIDesignPanView::resetCursorRects() {
    // Converted first because the handle positions below are read from the selected record's
    // canvas rectangle.
    convertDock();
    // The old rectangles must go before new ones are added, or cursors would linger where the
    // handles used to be.
    discardCursorRects();
    if (selectedPacket_) {
        const Rect o = selectedPacket_->getPositionInMainFrame();
        for (int64_t i = 0; i < 8; ++i) {
            if (!hasEdgeHandle(*selectedPacket_, i)) continue;
            Rect r = getRectAdjustDot(i, o);
            // The origin stays put, so the hot area grows only in the direction of increasing x
            // and y: a 10 x 6 handle reacts over 13 x 9.
            r.size.width += 3;
            r.size.height += 3;
            addCursorRect(r, i < 2   ? platform::Cursor::kResizeUpDown
                             : i < 4 ? platform::Cursor::kResizeLeftRight
                                     : platform::Cursor::kPointingHand);
        }
    }
    auto manager = managerView();
    if (manager && manager->dockHead) manager->dockHead->addCursorRect(*this);
}

void ZEUIDesignPanView::outline(platform::GraphicsContext& ctx, const xbase::ZEUIDesignObjectPacket& packet,
                                bool selection) {
    const DesignObjectViewColor& c = designViewColors();
    const Rect o = packet.getPositionInMainFrame();
    // A negative inset grows the rectangle by 1 on each side, so a 100 x 50 object gets a second
    // line at 102 x 52. The handles are placed around this outer one.
    const Rect o2 = o.insetBy(-1, -1);
    ctx.setLineWidth(1);
    ctx.setStrokeColor(designColor(selection ? c.selectedOuterColor : c.parentOuterColor));
    ctx.strokeRect(o);
    ctx.setStrokeColor(designColor(selection ? c.selectedInnerColor : c.parentInnerColor));
    ctx.strokeRect(o2);
    const auto shapes = [&](const Rect& r, const platform::Color& line, const platform::Color& fill) {
        // The same hasEdgeHandle test guards the cursor rectangles, so a handle is drawn exactly
        // where a resize cursor is offered. Edge handles are rectangles, corners ovals.
        for (int64_t i = 0; i < 8; ++i) {
            if (!hasEdgeHandle(packet, i)) continue;
            const Rect h = getRectAdjustDot(i, r);
            strokeThenFill(ctx, i < 4 ? platform::BezierPath::rect(h) : platform::BezierPath::oval(h), line, fill);
        }
    };
    // The shadow pass, shifted by (1, 1), comes first so that the real handles cover it.
    // Containers get a single pass with separate line and fill colours.
    if (selection) {
        const platform::Color shadow = designColor(c.handleShadowColor);
        shapes(o2.offsetBy(1, 1), shadow, shadow);
        const platform::Color handle = designColor(c.selectedHandleColor);
        shapes(o2, handle, handle);
    } else {
        shapes(o2, designColor(c.parentHandleLineColor), designColor(c.parentHandleFillColor));
    }
}

void ZEUIDesignPanView::drawObjectOrder(platform::GraphicsContext& ctx, const xbase::ZEUIDesignObjectPacket& packet) {
    const DesignObjectViewColor& c = designViewColors();
    const Rect o = packet.getPositionInMainFrame();
    // The role is decided by pointer: the record picked in setSelectedActionObject is the sender,
    // any other a receiver.
    const bool sender = selectedActionPacket_.get() == &packet;
    ctx.setFillColor(designColor(sender ? c.sourceFillColor : c.targetFillColor));
    ctx.fillRect(o);
    ctx.setLineWidth(1);
    ctx.setStrokeColor(designColor(sender ? c.sourceLineColor : c.targetLineColor));
    ctx.strokeRect(o);
    // The badge is as wide as its text plus 10, and its rectangle is returned so that a second
    // badge can be set beside it.
    const auto badge = [&](const std::string& text, double x, uint64_t textColor, uint64_t badgeColor) {
        const platform::AttributedString s(text, designText(11, designColor(textColor), platform::TextAlignment::kCenter));
        const Rect r{x, o.y() - 1, s.size().width + 10, 14};
        const platform::Color fill = designColor(badgeColor);
        platform::BezierPath path = platform::BezierPath::roundedRect(r, 7, 7);
        path.setLineWidth(1);
        ctx.setFillColor(fill);
        ctx.fillPath(path);
        ctx.setStrokeColor(fill);
        ctx.strokePath(path);
        s.drawInRect(ctx, r);
        return r;
    };
    // With the object at x = 100 and an order text 7 wide, this badge starts at 99 and is 17 wide,
    // so the remark badge starts at 99 + 17 + 6 = 122.
    const Rect first = badge(fmt::format("{}", packet.order), o.x() - 1, c.orderTextColor, c.orderBadgeColor);
    if (sender && selectedAction_)
        badge(selectedAction_->remark.value_or(""), first.x() + first.width() + 6, c.remarkTextColor,
              c.remarkBadgeColor);
}

void ZEUIDesignPanView::drawActionObjectFlag(platform::GraphicsContext& ctx) {
    if (!isSettingAction_) return;
    // This shared pointer keeps the object alive while the raw sender pointer and its action list
    // are in use below.
    auto live = selectedPacket_ ? selectedPacket_->object() : nullptr;
    if (auto* sender = dynamic_cast<xbase::XSQLDataDelegate*>(live.get()))
        if (const auto* actions = sender->getSendXActions())
            for (const auto& action : *actions) {
                // Only the picked action is shown, matched by pointer; after it the loop breaks.
                // With no action picked, no receiver is badged.
                if (!action || action != selectedAction_) continue;
                if (action->receiveObjects)
                    for (const auto& entry : *action->receiveObjects) {
                        if (!entry || !entry->objectPacket || !entry->objectPacket->stringObjectID) continue;
                        if (auto found = getDesignObjectPacketForKey(*entry->objectPacket->stringObjectID))
                            drawObjectOrder(ctx, *found);
                    }
                break;
            }
    // Drawn last so the sender's fill and badges lie over those of receivers that overlap it. It
    // needs no matching action, only a picked record.
    if (selectedActionPacket_) drawObjectOrder(ctx, *selectedActionPacket_);
}

void ZEUIDesignPanView::drawRect(const Rect& dirty) {
    // Counted before the context check, so a call without a graphics context counts too.
    ++drawCount_;
    widgets::ZEUIView::drawRect(dirty);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->save();
    auto manager = managerView();
    const auto* tree = manager ? manager->arrayObjectsTree() : nullptr;
    const int64_t k = treeIndexOf(selectedPacket_.get());
    if (tree && k >= 0) {
        int64_t grade = (*tree)[k]->grade;
        // Climbs by falling grade as setSelectedObjectPacket does, outlining each container on the
        // way. Row 0 gets no container outline: reaching it is the signal to draw the selection,
        // last and so on top. When the selection is row 0 itself, the loop does not run and no
        // outline appears.
        for (int64_t i = k - 1; i >= 0; --i) {
            if (i == 0) {
                outline(*ctx, *selectedPacket_, true);
                break;
            }
            const auto& row = (*tree)[i];
            if (!row || row->grade >= grade) continue;
            if (row->objectPacket) outline(*ctx, *row->objectPacket, false);
            grade = row->grade;
        }
        drawActionObjectFlag(*ctx);
    }
    const platform::Color indicator(0.5, 0.5, 1.0, 0.5);
    // 0 means no docking indicator. For type 1 a tab shape is added above the rectangle, 18 high
    // and a fifth as wide: 40 for a width of 200.
    if (dockType_ != 0) {
        ctx->setFillColor(indicator);
        ctx->fillRect(rectSplitView_);
        if (dockType_ == 1)
            ctx->fillRect({rectSplitView_.x(), rectSplitView_.y() - 18, rectSplitView_.width() / 5, 18});
    }
    // The drag rectangles start with a width of -1, so a positive width means there is something
    // to show. The container is filled first, leaving the landing place visible on top.
    if (rectDragging_.width() > 0) {
        if (rectDockSuperView_.width() > 0) {
            ctx->setFillColor(platform::Color(0.8, 0.8, 1.0, 0.5));
            ctx->fillRect(rectDockSuperView_);
        }
        ctx->setFillColor(indicator);
        ctx->fillRect(rectDragging_);
    }
    ctx->restore();
}

}  // namespace designer
