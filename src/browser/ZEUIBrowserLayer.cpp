/*
 * Draws the focus and design frames on two border layers and turns mouse movement over a widget's
 * edge into new size constraints. A mouse move chooses the widget and edge, which also decides
 * whether hitTest lets this view take the press. A press clears the drag state, the first drag
 * step with a usable constraint takes a snapshot of it, and later steps measure from the press
 * point against that snapshot, so rounding and deltas do not pile up. The release brings the focus
 * border back from the window's first responder.
 */
#include "browser/ZEUIBrowserLayer.h"

#include <cmath>

#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/layer/Layer.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWStyleSheet.h"

namespace browser {

using platform::LayoutAttribute;
using platform::LayoutRelation;

HX_CLASS(ZEUIBrowserLayer) {
    c.declare({
        property("focusViewBorderColor", &ZEUIBrowserLayer::focusViewBorderColor),
        property("focusViewBorderWidth", &ZEUIBrowserLayer::focusViewBorderWidth),
        property("enabledLayer", &ZEUIBrowserLayer::enabledLayer),
        property("focusAnimation", &ZEUIBrowserLayer::focusAnimation),
        method("setEnabledDesign:", &ZEUIBrowserLayer::setEnabledDesign),
        method("displayFocusLayer", &ZEUIBrowserLayer::displayFocusLayer),
        method("unDisplayFocusLayer", &ZEUIBrowserLayer::unDisplayFocusLayer),
    });
}

namespace {

// One listener is shared by all layers. Keeping it as a function-local static means it is built on
// first use, whatever order other statics start in. It may be empty, so test it before calling.
std::function<void(const std::shared_ptr<platform::View>&)>& designListener() {
    static std::function<void(const std::shared_ptr<platform::View>&)> listener;
    return listener;
}

// The low end belongs to the band and the high end does not, so two bands that meet never both
// claim a point.
bool inBand(double v, double low, double high) {
    return v >= low && v < high;
}

}  // namespace

void ZEUIBrowserLayer::setDesignListener(DesignListener listener) {
    designListener() = std::move(listener);
}

const ZEUIBrowserLayer::DesignListener& ZEUIBrowserLayer::installedDesignListener() {
    return designListener();
}

// Both border layers are built here, hidden and unattached; viewDidMoveToSuperview hangs them on
// the backing layer later.
ZEUIBrowserLayer::ZEUIBrowserLayer() {
    setTagname(std::string("browserlayer"));
    focusLayer_ = platform::Layer::layer();
    focusLayer_->setBorderWidth(1);
    focusLayer_->setBorderColor(focusViewBorderColor);
    focusLayer_->setHidden(true);
    designLayer_ = platform::Layer::layer();
    designLayer_->setBorderWidth(1);
    designLayer_->setBorderColor(platform::Color::redColor());
    designLayer_->setHidden(true);
}

ZEUIBrowserLayer::~ZEUIBrowserLayer() = default;

// The backing layer needs the shared view, which a constructor does not have yet. The view may want
// a layer already (a style asked for one): the border layers join whichever backing layer it has.
void ZEUIBrowserLayer::viewDidMoveToSuperview() {
    ZEUIView::viewDidMoveToSuperview();
    if (!wantsLayer()) setWantsLayer(true);
    auto own = layer();
    if (!own) return;
    // A view can change superviews many times. The superlayer check keeps a border layer from
    // being added twice, yet moves it over if the backing layer was replaced.
    for (const auto& sub : {focusLayer_, designLayer_})
        if (sub->superlayer() != own) own->addSublayer(sub);
}

// ---- focus border

bool ZEUIBrowserLayer::isValidView(const platform::View& view) const {
    // Only widgets strictly below the page can carry the border. The page itself, plain platform
    // views and anything outside the page are refused, as is everything while no page is set.
    auto owner = const_cast<ZEUIBrowserLayer*>(this)->page();
    if (!owner || !dynamic_cast<const widgets::ZEUIView*>(&view)) return false;
    return view.isDescendantOf(owner.get()) && &view != owner.get();
}

void ZEUIBrowserLayer::resetFocusLayerForView(const std::shared_ptr<platform::View>& view) {
    // Disabled means frozen, not hidden: a border already on screen stays as it is.
    if (!enabledLayer) return;
    // This only suppresses the drawing. focusView_ is kept, unlike in the next branch, where the
    // target is unusable and is forgotten.
    if (!needDrawFocus) {
        focusLayer_->setHidden(true);
        return;
    }
    if (!view || (view.get() != this && (!isValidView(*view) || view->isHiddenOrHasHiddenAncestor()))) {
        focusLayer_->setHidden(true);
        focusView_.reset();
        return;
    }
    focusLayer_->setHidden(false);
    // When this view is itself the target, the border is shown with its last frame and colour, and
    // focusView_ stays on the earlier widget.
    if (view.get() == this) return;
    focusView_ = view;
    // A widget may want the border around something other than its bounds, so it is asked for its
    // own rectangle, which is then converted into this view's coordinates.
    auto* widget = dynamic_cast<widgets::ZEUIView*>(view.get());
    const platform::Rect rect =
        view->convertRectToView(widget ? widget->focusRectForLayer() : view->bounds(), this);
    const bool stays = widgets::focusBorderType(*view) != 0;
    platform::ScopedLayerTransaction transaction;
    platform::LayerTransaction::setDisableActions(!focusAnimation);
    focusLayer_->setBorderColor(focusViewBorderColor);
    // With a focusViewBorderWidth of 2 the border is first drawn 4 wide, and the completion block
    // brings it back to 2.
    if (focusAnimation) {
        focusLayer_->setBorderWidth(2 * focusViewBorderWidth);
        // The flash settles once the transaction is done: the normal width, and no border at all
        // around widgets whose border does not stay.
        std::weak_ptr<platform::Layer> weakLayer = focusLayer_;
        // The final colour and width are copied now and the layer is held weakly, so the block
        // needs neither this view nor its style fields when it runs.
        const platform::Color settled = stays ? focusViewBorderColor : focusViewBorderColor.withAlpha(0);
        const double width = focusViewBorderWidth;
        platform::LayerTransaction::setCompletionBlock([weakLayer, settled, width] {
            if (auto l = weakLayer.lock()) {
                l->setBorderColor(settled);
                l->setBorderWidth(width);
            }
        });
    } else {
        // This undoes the setHidden(false) above: without the flash, a widget whose border does
        // not stay shows no border at all.
        if (!stays) {
            focusLayer_->setBorderColor(focusViewBorderColor.withAlpha(0));
            focusLayer_->setHidden(true);
        }
        focusLayer_->setBorderWidth(focusViewBorderWidth);
    }
    focusLayer_->setFrame(rect);
}

void ZEUIBrowserLayer::resetFocusLayerForFocusView() {
    auto w = window();
    // Without a window there is no first responder to ask, so the border is left as it was.
    if (!w) return;
    // A first responder that is not a view casts to null, which hides the border.
    resetFocusLayerForView(std::dynamic_pointer_cast<platform::View>(w->firstResponder()));
}

void ZEUIBrowserLayer::displayFocusLayer() {
    // The flag has to change before the reset, which reads it to decide between drawing and
    // hiding.
    needDrawFocus = true;
    resetFocusLayerForFocusView();
}

void ZEUIBrowserLayer::unDisplayFocusLayer() {
    needDrawFocus = false;
    resetFocusLayerForFocusView();
}

// Applies the page's "browserlayer" style rules to this object. The two fields draw nothing by
// themselves, so they are then copied to the focus layer. Without a page, a style sheet or a tag
// name, the present look is kept.
void ZEUIBrowserLayer::viewDidSetFrameStyle() {
    auto owner = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    if (!owner || !owner->wstylesheet || !tagname() || tagname()->empty()) return;
    owner->wstylesheet->setWSSForObjectWithAlias(this, "browserlayer");
    focusLayer_->setBorderWidth(focusViewBorderWidth);
    focusLayer_->setBorderColor(focusViewBorderColor);
}

// The keyboard focus may have moved while this view was hidden, so the border is worked out again
// from the first responder.
void ZEUIBrowserLayer::viewDidUnhide() {
    ZEUIView::viewDidUnhide();
    resetFocusLayerForFocusView();
}

// ---- resize editing

int64_t ZEUIBrowserLayer::getBorderHitType(const platform::Point& windowPoint, platform::View& view) const {
    // The bands overlap, so the order of the tests decides corners: right, bottom, left, top. For
    // a 100 by 50 widget at the origin, x from 99 up to 102 is the right edge, and the point (100,
    // 49) gives kRight although it also lies in the bottom band. The first test lets an edge be
    // caught up to 2 points outside the widget.
    const platform::Point p = view.convertPointFromView(windowPoint, nullptr);
    const platform::Rect b = view.bounds();
    const double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    if (!inBand(p.x, x - 2, x + w + 2) || !inBand(p.y, y - 2, y + h + 2)) return kOutside;
    if (inBand(p.x, x + w - 1, x + w + 3)) return kRight;
    if (inBand(p.y, y + h - 1, y + h + 3)) return kBottom;
    if (inBand(p.x, x - 2, x + 2)) return kLeft;
    if (inBand(p.y, y - 2, y + 2)) return kTop;
    return kInside;
}

std::shared_ptr<platform::View> ZEUIBrowserLayer::getResizeView(const std::shared_ptr<platform::View>& view,
                                                                const platform::Point& windowPoint) const {
    // A hidden view rules out its whole subtree.
    if (!view || view->isHidden()) return nullptr;
    if (view.get() != this && widgets::canResize(*view)) {
        // Indexed by HitType, this gives the bit of that edge in resizeBordersType: left 1, top 2,
        // right 4, bottom 8. A widget with the value 5 can be dragged by its left and right edges
        // only.
        static constexpr int64_t kEdgeBit[] = {0, 0, 1, 4, 2, 8};
        const int64_t hit = getBorderHitType(windowPoint, *view);
        if (hit >= kLeft && (widgets::resizeBordersType(*view) & kEdgeBit[hit])) return view;
    }
    // Reached when this view is not a match itself, so a container's edge wins over its
    // children's. Children are searched even if the point misses their parent, and the first match
    // in subview order is taken.
    for (const auto& sub : view->subviews())
        if (auto found = getResizeView(sub, windowPoint)) return found;
    return nullptr;
}

std::shared_ptr<platform::View> ZEUIBrowserLayer::viewAtPoint(
    const platform::Point& windowPoint, const std::shared_ptr<platform::View>& parent) const {
    if (!parent) return nullptr;
    // A parent that is hidden or does not contain the point is returned itself; null comes back
    // only for a null parent.
    if (!parent->isHidden() && pointIsInView(windowPoint, *parent)) {
        for (const auto& sub : parent->subviews()) {
            // This view lies over the page and would match nearly everywhere, so it is skipped.
            if (sub.get() == this || sub->isHidden() || !pointIsInView(windowPoint, *sub)) continue;
            // The first subview that contains the point is final: the search goes down into it and
            // does not come back to try its siblings.
            return viewAtPoint(windowPoint, sub);
        }
    }
    return parent;
}

void ZEUIBrowserLayer::filteConstraintForResizeHitType(int64_t hitType, const platform::View* view,
                                                       const platform::LayoutConstraints& constraints,
                                                       platform::LayoutConstraints* sizes,
                                                       platform::LayoutConstraints* edges) {
    if (!view || !sizes || !edges) return;
    // Opposite edges change the same dimension, so left is treated as right and top as bottom. A
    // kLeft hit therefore collects width constraints. kInside and kOutside leave both lists
    // untouched.
    if (hitType == kLeft) hitType = kRight;
    if (hitType == kTop) hitType = kBottom;
    if (hitType != kRight && hitType != kBottom) return;
    const LayoutAttribute size = hitType == kRight ? LayoutAttribute::kWidth : LayoutAttribute::kHeight;
    const LayoutAttribute low = hitType == kRight ? LayoutAttribute::kLeft : LayoutAttribute::kTop;
    const LayoutAttribute high = hitType == kRight ? LayoutAttribute::kRight : LayoutAttribute::kBottom;
    for (const auto& c : constraints) {
        // Only constraints written with the view as first item count; those that merely refer to
        // it as second item are passed over.
        if (c->firstItem().get() != view) continue;
        if (c->firstAttribute() == size) {
            sizes->push_back(c);
        } else if ((c->firstAttribute() == low || c->firstAttribute() == high) &&
                   c->relation() != LayoutRelation::kEqual) {
            edges->push_back(c);
        }
    }
}

namespace {

// The size a constraint gives: constant + multiplier x the second item's width or height.
std::optional<double> constraintValue(const platform::LayoutConstraint& c) {
    if (!c.hasSecondItem()) return c.constant();
    auto second = c.secondItem();
    if (!second) return std::nullopt;
    if (c.secondAttribute() == LayoutAttribute::kHeight)
        return c.constant() + c.multiplier() * second->frame().size.height;
    // With constant 10, multiplier 0.5 and a second item 400 wide, the result is 210. A constraint
    // tied to any attribute other than width or height has no size to give and yields nullopt.
    if (c.secondAttribute() == LayoutAttribute::kWidth)
        return c.constant() + c.multiplier() * second->frame().size.width;
    return std::nullopt;
}

}  // namespace

bool ZEUIBrowserLayer::setView(const std::shared_ptr<platform::View>& view,
                               const platform::LayoutConstraints& constraints,
                               const platform::Point& oldPoint, const platform::Point& newPoint,
                               int64_t hitType) {
    if (!view || constraints.empty()) return false;
    // An empty oldCst_ marks the first step of a drag, since mouseDown clears it. The size, the
    // limits and the constraint are captured once and reused for the rest of the drag.
    if (!oldCst_) {
        platform::AppLog::write("", nullptr, "", "设置大小约束。。。");
        oldWidth_ = view->frame().size.width;
        oldHeight_ = view->frame().size.height;
        platform::LayoutConstraints sizes, edges;
        filteConstraintForResizeHitType(hitType, view.get(), constraints, &sizes, &edges);
        for (const auto& c : sizes) {
            auto value = constraintValue(*c);
            if (!value) continue;
            // Inequalities become the limits of the drag, and an equality becomes the constraint
            // that is edited. If there are several of a kind, the last one wins.
            if (c->relation() == LayoutRelation::kGreaterThanOrEqual) {
                resizeMin_ = *value;
            } else if (c->relation() == LayoutRelation::kLessThanOrEqual) {
                resizeMax_ = *value;
            } else {
                destCst_ = c;
                // destCst_ is changed or replaced as the drag goes on, so an independent copy
                // keeps the starting constant and multiplier.
                oldCst_ = platform::LayoutConstraint::constraintWithItem(
                    c->firstItem(), c->firstAttribute(), c->relation(), c->secondItem(), c->secondAttribute(),
                    c->multiplier(), c->constant());
                oldCur_ = *value;
            }
        }
        // Without an equality there is nothing to edit. oldCst_ stays empty, so the next step of
        // the drag tries the capture again.
        if (!oldCst_) return false;
    }
    // A positive move means growth, whichever edge is held: dragging the left edge from x 100 to x
    // 90 gives 10.
    double move = 0;
    switch (hitType) {
        case kLeft:
            move = oldPoint.x - newPoint.x;
            break;
        case kRight:
            move = newPoint.x - oldPoint.x;
            break;
        case kTop:
            move = oldPoint.y - newPoint.y;
            break;
        case kBottom:
            move = newPoint.y - oldPoint.y;
            break;
        default:
            return false;
    }
    if (move == 0) return false;
    // A limit of -1 means none was found. A step past a limit is refused whole, not clamped: from
    // 200 with a maximum of 240, a move of 50 would give 250 and changes nothing.
    if (resizeMax_ > 0 && oldCur_ + move > resizeMax_) return false;
    if (resizeMin_ > 0 && oldCur_ + move < resizeMin_) return false;
    // With multiplier 1 the move goes into the constant; otherwise it goes into the multiplier.
    // Take constant 0, multiplier 0.5 and a width of 200: the second item is 200 / 0.5 = 400 wide,
    // so a move of 40 adds 0.1, and 0.6 x 400 gives 240.
    const double m = oldCst_->multiplier(), c = oldCst_->constant();
    double constant = c, multiplier = m;
    if (m == 1) {
        constant = c + move;
    } else if (oldCst_->firstAttribute() == LayoutAttribute::kWidth && m != 0) {
        multiplier = m + move / (oldWidth_ / m);
    } else if (oldCst_->firstAttribute() == LayoutAttribute::kHeight && m != 0) {
        multiplier = m + move / (oldHeight_ / m);
    }
    if (!destCst_) return false;
    if (constant != destCst_->constant()) destCst_->setConstant(constant);
    // A new multiplier is applied by swapping the constraint. destCst_ must then point to the new
    // one, or the next step would try to remove a constraint that is already gone.
    if (multiplier != destCst_->multiplier()) {
        auto holder = view->superview();
        if (!holder) return false;
        holder->removeConstraint(destCst_);
        destCst_ = platform::LayoutConstraint::constraintWithItem(
            oldCst_->firstItem(), oldCst_->firstAttribute(), oldCst_->relation(), oldCst_->secondItem(),
            oldCst_->secondAttribute(), multiplier, c);
        holder->addConstraint(destCst_);
    }
    return true;
}

bool ZEUIBrowserLayer::mouseInView(const platform::Point& windowPoint) const {
    // Only the part of the view that is not clipped counts as under the mouse.
    if (!window() || isHidden()) return false;
    return visibleRect().contains(toLayer(windowPoint));
}

// ---- design mode

void ZEUIBrowserLayer::setEnabledDesign(bool on) {
    // Switching on draws no frame by itself; the next mouse press picks a widget.
    enabledDesign_ = on;
    if (!on) designLayer_->setHidden(true);
}

void ZEUIBrowserLayer::setCurrentDesignView(const std::shared_ptr<platform::View>& view) {
    // Picking the same widget again neither redraws the frame nor calls the listener a second
    // time.
    if (view == currentDesignView_.lock()) return;
    currentDesignView_ = view;
    if (view && enabledDesign_) {
        designLayer_->setFrame(view->convertRectToView(view->bounds(), this));
        designLayer_->setHidden(false);
        if (designListener()) designListener()(view);
    } else {
        designLayer_->setHidden(true);
    }
}

// ---- events

std::shared_ptr<platform::View> ZEUIBrowserLayer::hitTest(const platform::Point& pointInSuperview) {
    // Returning null makes this view invisible to the mouse, so the page below gets the event.
    // mouseMoved sets enableHitTest_ while the pointer is on a resizable edge.
    if (!enabledDesign_ && !enableHitTest_) return nullptr;
    return ZEUIView::hitTest(pointInSuperview);
}

void ZEUIBrowserLayer::mouseMoved(const platform::Event& e) {
    beginPoint_ = toLayer(e.locationInWindow);
    std::shared_ptr<platform::View> found;
    int64_t hit = kOutside;
    if (mouseInView(e.locationInWindow)) {
        // The search starts at the superview because the page is a sibling of this view, not a
        // child.
        found = getResizeView(superview(), e.locationInWindow);
        if (found) hit = getBorderHitType(e.locationInWindow, *found);
    }
    // A widget destroyed since the last move locks to null, so it counts as changed when another
    // one is found.
    const bool changedView = found != resizeView_.lock();
    if (changedView) {
        resizeView_ = found;
        enableHitTest_ = found != nullptr;
    }
    const bool changedHit = hit != resizeHitType_;
    resizeHitType_ = hit;
    if (changedView || changedHit) resetCursorRects();
}

void ZEUIBrowserLayer::mouseDown(const platform::Event& e) {
    beginPoint_ = toLayer(e.locationInWindow);
    // Forgets the last drag, so the first setView of this one captures the constraint and limits
    // afresh.
    resizeMax_ = resizeMin_ = oldCur_ = -1;
    destCst_.reset();
    oldCst_.reset();
    // The focus border would not follow the widget while it is resized, so it is hidden until
    // mouseUp.
    unDisplayFocusLayer();
    if (enabledDesign_) setCurrentDesignView(viewAtPoint(e.locationInWindow, page()));
    platform::AppLog::write("", nullptr, "", "borwser layer: mouse down~");
}

void ZEUIBrowserLayer::mouseDragged(const platform::Event& e) {
    auto view = resizeView_.lock();
    // Only the four edge types start a resize; a drag that began elsewhere is ignored.
    if (!view || resizeHitType_ < kLeft || resizeHitType_ > kBottom) return;
    auto holder = view->superview();
    if (!holder) return;
    // beginPoint_ remains the press point throughout, so each step passes the total distance, as
    // setView expects.
    setView(view, holder->constraints(), beginPoint_, toLayer(e.locationInWindow), resizeHitType_);
}

void ZEUIBrowserLayer::mouseUp(const platform::Event& e) {
    (void)e;
    displayFocusLayer();
    platform::AppLog::write("", nullptr, "", "borwser layer: mouse up~");
}

void ZEUIBrowserLayer::resetCursorRects() {
    discardCursorRects();
    auto view = resizeView_.lock();
    if (!view) {
        addCursorRect(bounds(), platform::Cursor::kArrow);
        return;
    }
    auto holder = view->superview();
    if (!holder) return;
    for (const auto& c : holder->constraints()) {
        // The resize cursor appears only if the superview holds a size constraint of the widget
        // along the dragged axis. On a left edge with nothing but a height constraint, no cursor
        // rectangle is added.
        if (c->firstItem() != view) continue;
        const bool horizontal = resizeHitType_ == kLeft || resizeHitType_ == kRight;
        const bool vertical = resizeHitType_ == kTop || resizeHitType_ == kBottom;
        if (c->firstAttribute() == LayoutAttribute::kWidth && horizontal) {
            addCursorRect(bounds(), platform::Cursor::kResizeLeftRight);
            return;
        }
        if (c->firstAttribute() == LayoutAttribute::kHeight && vertical) {
            addCursorRect(bounds(), platform::Cursor::kResizeUpDown);
            return;
        }
    }
}

void ZEUIBrowserLayer::updateTrackingAreas() {
    ZEUIView::updateTrackingAreas();
    // An area keeps the rectangle it was made with, so the old one is removed and a new one is
    // built from the present bounds.
    if (trackingArea_) removeTrackingArea(trackingArea_);
    // This view is the area's owner and so hears mouse moves even while hitTest returns null.
    // Without that, mouseMoved could not notice an edge and switch hit testing on.
    trackingArea_ = std::make_shared<platform::TrackingArea>(
        bounds(),
        platform::TrackingArea::kMouseEnteredAndExited | platform::TrackingArea::kMouseMoved |
            platform::TrackingArea::kActiveAlways | platform::TrackingArea::kAssumeInside,
        std::static_pointer_cast<platform::Responder>(sharedView()));
    addTrackingArea(trackingArea_);
}

}  // namespace browser
