/*
 * Runs a dock tree with a canvas kept above it, and switches between editing and running by hiding
 * that canvas. afterInitWithInfo builds the tree first and then installs the canvas; until it has
 * run there is neither. Layout and raising an object can put other views in front, so those paths
 * add the canvas again as their last step. The canvas's hidden flag is the mode itself whenever a
 * canvas exists, and a mode change is passed up the superviews to redraw the badge.
 */
#include "dock/ZEUIDesignMainView.h"

#include <algorithm>

#include "dock/DockShellState.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockTabView.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Pasteboard.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace dock {

HX_CLASS(ZEUIDesignMainView) {
    using Sender = std::shared_ptr<platform::Object>;
    c.declare({
        method("afterInitWithInfo:", &ZEUIDesignMainView::afterInitWithInfo),
        method("sendObjectToTop:", &ZEUIDesignMainView::sendObjectToTop),
        method("setSelectedObjectPacket:", &ZEUIDesignMainView::setSelectedObjectPacket),
        method("doRun:", [](ZEUIDesignMainView& v, Sender s) { v.doRun(s); }),
        method("doEdit:", [](ZEUIDesignMainView& v, Sender s) { v.doEdit(s); }),
        method("getAuxiliaryWidthOnMainTab", &ZEUIDesignMainView::getAuxiliaryWidthOnMainTab),
        method("drawAuxiliaryMainTab:", &ZEUIDesignMainView::drawAuxiliaryMainTab),
        method("mouseDownOnAuxiliaryMainTab:", &ZEUIDesignMainView::mouseDownOnAuxiliaryMainTab),
        method("designView", [](const ZEUIDesignMainView& v) { return v.designView(); }),
        method("setDesignView:", &ZEUIDesignMainView::setDesignView),
    });
}

namespace {

// Dragged file names and dragged text.
constexpr const char* kFilenamesType = "NSFilenamesPboardType";

// The canvas is known here only as a View, so messages reach it by selector name, and a target
// that is null or lacks the selector is skipped. The span points at the caller's argument without
// copying it, which holds for the length of the call.
void send(const std::shared_ptr<platform::View>& target, const char* selector, const platform::Value& arg) {
    if (target && target->respondsToSelector(selector))
        target->performSelector(selector, std::span<const platform::Value>(&arg, 1));
}

}  // namespace

ZEUIDesignMainView::ZEUIDesignMainView() {
    tabViewHeight = kTabViewHeight;
}

void ZEUIDesignMainView::afterInitWithInfo(const std::shared_ptr<ZEUIDockViewInfo>& info) {
    tabViewHeight = kTabViewHeight;
    // Without a tab record or its class nothing is built: dockHead and the canvas stay as they
    // were, which the other methods allow for with their null checks.
    if (!info || !info->getAppClass()) return;
    // Stored as a weak pointer, so the panel does not keep its own tab record alive and
    // panelInfo() can answer null later.
    panelInfo_ = info;
    auto tab = ZEUIDockViewInfo::create(&ZEUIDockView::staticClass(), "Dock", "Dock");
    // Pinned, and untitled: the surface's strip stays hidden while it is the group's only tab.
    tab->isDockLocked = true;
    tab->isHideTitle = true;
    dockHead = ZEUIDockNode::withViewInfo(tab, 1.0, false, true);
    // The cast gives null if no object is made or if it is not a View; setDesignView then accepts
    // the null and the panel runs without a canvas.
    auto canvas = std::dynamic_pointer_cast<platform::View>(platform::Class::createNamed(kCanvasClass));
    if (canvas) canvas->setFrame(canvasFrame());
    registerForDraggedTypes({kFilenamesType, platform::kPasteboardTypeString});
    setDesignView(canvas);
}

void ZEUIDesignMainView::setDesignView(const std::shared_ptr<platform::View>& canvas) {
    // Setting the same canvas again skips the removal and only brings it to the front. Setting
    // null takes the old canvas away and leaves running_ to carry the mode.
    if (designView_ && designView_ != canvas) designView_->removeFromSuperview();
    designView_ = canvas;
    if (!canvas) return;
    addSubview(canvas);
    // Sent after addSubview, so the canvas is already inside the panel when it learns its manager.
    send(canvas, "setManagerView:", platform::Value(sharedView()));
}

// Null before the tree is built, when the tree has no first tab, or when that tab's view is not a
// dock view.
std::shared_ptr<ZEUIDockView> ZEUIDesignMainView::surface() const {
    auto tab = dockHead ? dockHead->getFirstViewInfo() : nullptr;
    return tab ? std::dynamic_pointer_cast<ZEUIDockView>(tab->getAppView(false)) : nullptr;
}

void ZEUIDesignMainView::canvasToFront() {
    // The refit comes before the raise and is sent only from here, that is on a frame change; the
    // other places that raise the canvas leave its size alone.
    if (!designView_) return;
    if (designView_->respondsToSelector("setDesignViewFrame"))
        designView_->performSelector("setDesignViewFrame");
    addSubview(designView_);
}

void ZEUIDesignMainView::setFrame(const platform::Rect& frame) {
    // The base lays the tree out (reflashViews) for the new size.
    ZEUIDockView::setFrame(frame);
    canvasToFront();
}

void ZEUIDesignMainView::reflashViews() {
    rectFrame = bounds();
    // The panel's halves follow the dock status of the view it lies in.
    auto enclosing = std::dynamic_pointer_cast<ZEUIDockView>(superview());
    // Showing the surface tab would make it the window's current tab: the window keeps its own.
    DockShellState& shell = DockShellState::instance();
    // Must be read before the tree is laid out and put back right after, since the layout in
    // between can replace it.
    const auto current = shell.currentTabViewInfo();
    if (dockHead) dockHead->setFrame(rectFrame, dockHead, *this, enclosing ? enclosing->hideDockStatus : 0);
    shell.setCurrentTabViewInfo(current);
    // The layout may have added the tree's views above the canvas, which would then no longer take
    // the mouse in edit mode.
    if (designView_) addSubview(designView_);
}

void ZEUIDesignMainView::sendObjectToTop(const Packet& packet) {
    ZEUIDockView::sendObjectToTop(packet);
    if (designView_) addSubview(designView_);
}

void ZEUIDesignMainView::setSelectedObjectPacket(const Packet& packet) {
    send(designView_, "setSelectedObjectPacket:", platform::Value(packet));
}

bool ZEUIDesignMainView::isRunning() const {
    // The canvas wins over running_, so the answer stays right even if other code hides or shows
    // the canvas directly.
    return designView_ ? designView_->isHidden() : running_;
}

void ZEUIDesignMainView::doRun(const std::shared_ptr<platform::Object>& sender) {
    (void)sender;
    // Set even when a canvas exists, so that the mode survives if the canvas is later taken away.
    running_ = true;
    if (designView_) designView_->setHidden(true);
    modeChanged();
}

void ZEUIDesignMainView::doEdit(const std::shared_ptr<platform::Object>& sender) {
    (void)sender;
    running_ = false;
    if (designView_) designView_->setHidden(false);
    modeChanged();
}

// The walk does not stop at the first dock view: a dock view without a tab strip is passed over,
// and those further out are still reached.
void ZEUIDesignMainView::modeChanged() {
    setNeedsDisplay(true);
    // The badge is drawn by the tab strip of the group the panel lies in, not by the panel: whoever
    // switched the mode, that strip draws it again.
    for (auto view = superview(); view; view = view->superview())
        if (auto dock = std::dynamic_pointer_cast<ZEUIDockView>(view); dock && dock->viewTab)
            dock->viewTab->setNeedsDisplay(true);
}

bool ZEUIDesignMainView::mouseDownOnAuxiliaryMainTab(const platform::Point& p) {
    (void)p;
    // The point is ignored because the whole extra area is one switch. Asking isRunning rather
    // than running_ makes the click flip what is actually on screen.
    if (isRunning())
        doEdit();
    else
        doRun();
    return true;
}

void ZEUIDesignMainView::drawAuxiliaryMainTab(const platform::Rect& rect) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const bool running = isRunning();
    // An area of 66 by 18 at (0, 0) gives a badge of 64 by 16 at (0, 2), which leaves a gap above
    // it and to its right.
    const platform::Rect badge(rect.x(), rect.y() + 2, rect.width() - 2, rect.height() - 2);
    // The context belongs to the strip that is being drawn, so the fill colour set here is undone
    // by the restore at the end.
    ctx->save();
    ctx->setFillColor(running ? platform::Color::greenColor() : platform::Color::redColor());
    ctx->fillPath(platform::BezierPath::roundedRect(badge, 3, 3));
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName("Helvetica Neue", 11);
    attrs.foreground = running ? platform::Color::blackColor() : platform::Color::yellowColor();
    // The text centred in the badge's height: the line of its CJK glyphs is taller than the font size.
    const platform::AttributedString text(running ? kRunText : kEditText, attrs);
    text.drawAtPoint(*ctx, {rect.x() + 3, badge.y() + std::max(0.0, (badge.height() - text.size().height) / 2)});
    ctx->restore();
}

}  // namespace dock
