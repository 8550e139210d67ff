/*
 * Folds a panel and opens it again by replacing the width or height constraint that its superview
 * holds for it. onInitialize prepares three constraints: the open size, minValue for the middle
 * state and shrinkheight for the closed one; shrinkState records which of them applies. Clicks,
 * drags and showShrink pass through swapTo, then set the state and switch the children's
 * visibility. The strip along the moving edge is drawn by layers that onInitialize creates, and
 * hover_ decides both their look and whether a drag or release counts.
 */
#include "containers/ZEUIShrinkView.h"

#include <fmt/format.h>

#include "data/SystemLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/object/Class.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetServices.h"

namespace containers {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::Point;
using platform::Rect;
using platform::Size;

HX_CLASS(ZEUIShrinkView) {
    c.declare({
        property("shrinkDirection", &ZEUIShrinkView::shrinkDirection),
        property("shrinkheight", &ZEUIShrinkView::shrinkheight),
        property("minValue", &ZEUIShrinkView::minValue),
        property("nextWidgetName", &ZEUIShrinkView::nextWidgetName),
        property("val", &ZEUIShrinkView::val, &ZEUIShrinkView::setVal),
        property("isclose", &ZEUIShrinkView::isclose),
        property("dragAble", &ZEUIShrinkView::dragAble),
        property("animationDuration", &ZEUIShrinkView::animationDuration),
        property("normalHoverColor", &ZEUIShrinkView::normalHoverColor),
        property("hoverBackColor", &ZEUIShrinkView::hoverBackColor),
        property("normalTriangleColor", &ZEUIShrinkView::normalTriangleColor),
        property("hoverTriangleColor", &ZEUIShrinkView::hoverTriangleColor),
        property("normalLadderShapedColor", &ZEUIShrinkView::normalLadderShapedColor),
        property("hoverLadderShapedColor", &ZEUIShrinkView::hoverLadderShapedColor),
        // Saved after the name: the state, then the position it was dragged to.
        property("shrinkState", &ZEUIShrinkView::shrinkState).saved(),
        declared("val").saved(),
        method("setClose:", &ZEUIShrinkView::setClose),
        method("isClose", &ZEUIShrinkView::isClose),
        method("showShrink:", &ZEUIShrinkView::showShrink),
        method("updateSubViewShowState:", &ZEUIShrinkView::updateSubViewShowState),
    });
}

namespace {

// A new multiplier or constant is made as a fresh constraint with the same items, attributes and
// relation; it has no effect until swapTo installs it.
std::shared_ptr<LayoutConstraint> copyOf(const LayoutConstraint& c, double multiplier, double constant) {
    return LayoutConstraint::constraintWithItem(c.firstItem(), c.firstAttribute(), c.relation(), c.secondItem(),
                                                c.secondAttribute(), multiplier, constant);
}

void fill(platform::GraphicsContext& ctx, const platform::BezierPath& path, const std::optional<platform::Color>& c) {
    // A missing colour leaves the shape undrawn, as does the empty path that comes from an unknown
    // direction or state.
    if (!c || path.isEmpty()) return;
    ctx.setFillColor(*c);
    ctx.fillPath(path);
}

}  // namespace

ZEUIShrinkView::ZEUIShrinkView() { appearance().bordered = false; }
ZEUIShrinkView::~ZEUIShrinkView() = default;

// Case is ignored. Any other text gives none, for which the strip and the shapes are empty and
// drags don't resize the panel.
ZEUIShrinkView::Direction ZEUIShrinkView::direction() const {
    using platform::asciiEqualsIgnoreCase;
    if (asciiEqualsIgnoreCase(shrinkDirection, "toLeft")) return Direction::toLeft;
    if (asciiEqualsIgnoreCase(shrinkDirection, "toRight")) return Direction::toRight;
    if (asciiEqualsIgnoreCase(shrinkDirection, "toUp")) return Direction::toUp;
    if (asciiEqualsIgnoreCase(shrinkDirection, "toDown")) return Direction::toDown;
    return Direction::none;
}

// Direction none counts as vertical here, so selfConstraint then looks for a height.
bool ZEUIShrinkView::horizontalAxis() const {
    const Direction d = direction();
    return d == Direction::toLeft || d == Direction::toRight;
}

// Reports the open size even while the panel is folded, because preConstraint_ is kept through a
// collapse. It is a multiplier if the constraint refers to a second item, otherwise a length in
// points, and 0 until a constraint has been copied.
double ZEUIShrinkView::val() const {
    if (!preConstraint_) return 0;
    return preConstraint_->hasSecondItem() ? preConstraint_->multiplier() : preConstraint_->constant();
}

// rt receives the strip along the moving edge, one point in from either side, and rc the centred
// handle, twice shrinkheight long. For toLeft with shrinkheight 10 in 200 by 100, the strip is
// {191, 0, 8, 100} and the handle {191, 40, 8, 20}. Either pointer may be null.
void ZEUIShrinkView::getRect(const Size& size, Rect* rt, Rect* rc) const {
    const double h = shrinkheight, W = size.width, H = size.height;
    Rect strip, handle;
    switch (direction()) {
    case Direction::toLeft:
        strip = {W - h + 1, 0, h - 2, H}, handle = {W - h + 1, H / 2 - h, h - 2, 2 * h};
        break;
    case Direction::toRight:
        strip = {1, 0, h - 2, H}, handle = {1, H / 2 - h, h - 2, 2 * h};
        break;
    case Direction::toUp:
        strip = {0, H - h + 1, W, h - 2}, handle = {W / 2 - h, H - h + 1, 2 * h, h - 2};
        break;
    case Direction::toDown:
        strip = {0, 1, W, h - 2}, handle = {W / 2 - h, 1, 2 * h, h - 2};
        break;
    case Direction::none:
        break;
    }
    if (rt) *rt = strip;
    if (rc) *rc = handle;
}

// A centred trapezoid, 12 times shrinkheight long, with its longer side on the panel's outer edge.
// For toLeft with shrinkheight 10 and a height of 400, the long side runs from y = 140 to 260 and
// the short one from 146 to 254.
platform::BezierPath ZEUIShrinkView::ladderShapedPath(const Size& size) const {
    const double h = shrinkheight, W = size.width, H = size.height;
    const double mx = W / 2 - 6 * h, my = H / 2 - 6 * h, L = 12 * h;
    std::vector<Point> pts;
    switch (direction()) {
    case Direction::toLeft:
        pts = {{W - h + 1, my + 6}, {W - 1, my}, {W - 1, my + L}, {W - h + 1, my + L - 6}};
        break;
    case Direction::toRight:
        pts = {{1, my}, {h - 1, my + 6}, {h - 1, my + L - 6}, {1, my + L}};
        break;
    case Direction::toUp:
        pts = {{mx + 6, H - h + 1}, {mx + L - 6, H - h + 1}, {mx + L, H - 1}, {mx, H - 1}};
        break;
    case Direction::toDown:
        pts = {{mx, 1}, {mx + L, 1}, {mx + L - 6, h - 1}, {mx + 6, h - 1}};
        break;
    case Direction::none:
        break;
    }
    platform::BezierPath path;
    for (size_t i = 0; i < pts.size(); ++i) i == 0 ? path.moveTo(pts[i]) : path.lineTo(pts[i]);
    if (!pts.empty()) path.close();
    return path;
}

platform::BezierPath ZEUIShrinkView::trianglePath(const Size& size) const {
    enum { none, left, right, up, down } way = none;
    const int64_t s = shrinkState;
    switch (direction()) {
    case Direction::toLeft:
        way = (s == kOpen || s == kMiddle) ? left : s == kClosed ? right : none;
        break;
    case Direction::toRight:
        way = s == kOpen ? right : (s == kMiddle || s == kClosed) ? left : none;
        break;
    case Direction::toUp:
        way = (s == kOpen || s == kMiddle) ? up : s == kClosed ? down : none;
        break;
    case Direction::toDown:
        way = s == kOpen ? down : (s == kMiddle || s == kClosed) ? up : none;
        break;
    case Direction::none:
        break;
    }
    platform::BezierPath path;
    if (way == none) return path;
    Rect rc;
    getRect(size, nullptr, &rc);
    // The triangle sits 2.5 points inside the handle: an 8 by 20 handle leaves 3 by 15, and the
    // corners below are fractions of that.
    const double x0 = rc.x() + 2.5, y0 = rc.y() + 2.5, w = rc.width() - 5, t = rc.height() - 5;
    auto at = [&](double fx, double fy) { return Point{x0 + fx * w, y0 + fy * t}; };
    Point a, b, c;
    if (way == left) a = at(0.05, 0.5), b = at(0.95, 0.05), c = at(0.95, 0.95);
    if (way == right) a = at(0.95, 0.5), b = at(0.05, 0.95), c = at(0.05, 0.05);
    if (way == up) a = at(0.05, 0.95), b = at(0.95, 0.95), c = at(0.5, 0.05);
    if (way == down) a = at(0.05, 0.05), b = at(0.95, 0.05), c = at(0.5, 0.95);
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.close();
    return path;
}

// Searches the superview's constraints, since that is where swapTo removes and adds them. The
// first one whose first item is this view and whose attribute is the folding axis wins.
std::shared_ptr<LayoutConstraint> ZEUIShrinkView::selfConstraint() const {
    auto parent = superview();
    if (!parent) return nullptr;
    const LayoutAttribute attr = horizontalAxis() ? LayoutAttribute::kWidth : LayoutAttribute::kHeight;
    for (const auto& c : parent->constraints())
        if (c->firstItem().get() == this && c->firstAttribute() == attr) return c;
    return nullptr;
}

// Changes nothing unless the superview, the installed constraint and the replacement all exist.
// collapse and showShrink set shrinkState after a true result, so the state keeps matching the
// constraint in force.
bool ZEUIShrinkView::swapTo(const std::shared_ptr<LayoutConstraint>& with) {
    auto parent = superview();
    auto c = selfConstraint();
    if (!parent || !c || !with) {
        data::ZESystemLog(fmt::format("收缩条{}没有尺寸约束，保持原样", name().value_or("")));
        return false;
    }
    // The old constraint goes first, so that two sizes for the same axis don't stand side by side
    // and conflict.
    parent->removeConstraint(c);
    parent->addConstraint(with);
    return true;
}

// Drops the second item, which makes the folded size a fixed number of points even when the open
// size is a share of another view. It needs preConstraint_ for the item and attribute.
std::shared_ptr<LayoutConstraint> ZEUIShrinkView::sized(double constant) const {
    if (!preConstraint_) return nullptr;
    return LayoutConstraint::constraintWithItem(preConstraint_->firstItem(), preConstraint_->firstAttribute(),
                                                platform::LayoutRelation::kEqual, nullptr,
                                                LayoutAttribute::kNotAnAttribute, 1, constant);
}

void ZEUIShrinkView::didAddSubview(platform::View* subview) {
    ZEUIView::didAddSubview(subview);
    auto child = subview ? subview->shared_from_this() : nullptr;
    auto view = std::dynamic_pointer_cast<platform::View>(child);
    if (!view) return;
    if (!dynamic_cast<widgets::ZEUIView*>(subview)) {
        // Only page widgets live in the panel.
        view->removeFromSuperview();
        return;
    }
    const Direction d = direction();
    // Without a direction there is no strip to leave room for, and the child gets no constraints
    // from here.
    if (d == Direction::none) return;
    auto self = std::dynamic_pointer_cast<platform::View>(shared_from_this());
    const double h = shrinkheight;
    const bool next = hasNext() && platform::asciiEqualsIgnoreCase(widgets::viewName(*view).value_or(""), *nextWidgetName);
    // Otherwise the constraints made from the autoresizing mask would compete with the ties below.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto tie = [&](LayoutAttribute a, LayoutAttribute b, double constant) {
        addConstraint(LayoutConstraint::constraintWithItem(view, a, platform::LayoutRelation::kEqual, self, b, 1,
                                                          constant));
    };
    // An ordinary child fills the panel except for the strip: with shrinkheight 10, toLeft ties
    // its trailing edge at -10 and toRight its leading edge at 10.
    double top = 0, leading = 0, trailing = 0, bottom = 0;
    if (d == Direction::toLeft) trailing = -h;
    if (d == Direction::toRight) leading = h;
    if (d == Direction::toUp) bottom = -h;
    if (d == Direction::toDown) top = h;
    if (next && d == Direction::toLeft) {
        tie(LayoutAttribute::kTop, LayoutAttribute::kTop, 0);
        tie(LayoutAttribute::kBottom, LayoutAttribute::kBottom, 0);
        tie(LayoutAttribute::kLeading, LayoutAttribute::kLeading, 0);
        // Tied to the leading edge on both sides, the named child is minValue wide however wide
        // the panel is, which is just the panel's width in the middle state.
        tie(LayoutAttribute::kTrailing, LayoutAttribute::kLeading, minValue);
        return;
    }
    if (next && d == Direction::toDown) {
        tie(LayoutAttribute::kLeading, LayoutAttribute::kLeading, 0);
        tie(LayoutAttribute::kTrailing, LayoutAttribute::kTrailing, 0);
        // The top is measured from the panel's bottom, so the named child takes up the last
        // minValue points.
        tie(LayoutAttribute::kTop, LayoutAttribute::kBottom, -minValue);
        tie(LayoutAttribute::kBottom, LayoutAttribute::kBottom, 0);
        return;
    }
    if (next && d == Direction::toUp) {
        // The named child spans the first minValue points from the top, so it keeps a height once
        // the panel is minValue tall.
        tie(LayoutAttribute::kLeading, LayoutAttribute::kLeading, 0);
        tie(LayoutAttribute::kTrailing, LayoutAttribute::kTrailing, 0);
        tie(LayoutAttribute::kTop, LayoutAttribute::kTop, 0);
        tie(LayoutAttribute::kBottom, LayoutAttribute::kTop, minValue);
        return;
    }
    tie(LayoutAttribute::kTop, LayoutAttribute::kTop, top);
    tie(LayoutAttribute::kLeading, LayoutAttribute::kLeading, leading);
    tie(LayoutAttribute::kTrailing, LayoutAttribute::kTrailing, trailing);
    tie(LayoutAttribute::kBottom, LayoutAttribute::kBottom, bottom);
}

void ZEUIShrinkView::onInitialize() {
    auto c = selfConstraint();
    // isclose overrides a saved state, so a panel that was saved open still starts closed.
    if (isclose) shrinkState = kClosed;
    if (!c) {
        data::ZESystemLog(fmt::format("收缩条{}没有尺寸约束，保持原样", name().value_or("")));
    } else {
        // A nonzero val_ replaces the size from the page, as a multiplier or a constant depending
        // on the constraint: 0.3 on one with a second item sets the multiplier to 0.3, while 250
        // on a plain one sets 250 points.
        if (val_ != 0)
            preConstraint_ = c->hasSecondItem() ? copyOf(*c, val_, c->constant()) : copyOf(*c, c->multiplier(), val_);
        else
            preConstraint_ = copyOf(*c, c->multiplier(), c->constant());
        // Both folded sizes are derived from preConstraint_, so this must come after it is set.
        secondLevelConstraint_ = sized(minValue);
        minConstraint_ = sized(shrinkheight);
        if (shrinkState == kMiddle) {
            swapTo(secondLevelConstraint_);
            updateSubViewShowState(true);
        } else if (shrinkState != kOpen) {
            // A state that is neither middle nor open gets the closed size too.
            swapTo(minConstraint_);
            updateSubViewShowState(false);
        } else {
            // The constraint already installed has the open size unless val_ supplied another.
            if (val_ != 0) swapTo(preConstraint_);
            updateSubViewShowState(false);
        }
    }
    setWantsLayer(true);
    userLayer_ = platform::Layer::layer();
    backgroundLayer_ = platform::Layer::layer();
    ladderLayer_ = platform::Layer::layer();
    triangleLayer_ = platform::Layer::layer();
    if (auto backing = layer()) backing->addSublayer(userLayer_);
    // Sublayers added later lie on top: background, then trapezoid, then triangle.
    userLayer_->addSublayer(backgroundLayer_);
    userLayer_->addSublayer(ladderLayer_);
    userLayer_->addSublayer(triangleLayer_);
    backgroundLayer_->setBackgroundColor(normalHoverColor);
    ladderColor_ = normalLadderShapedColor;
    triangleColor_ = normalTriangleColor;
    // The handlers are stored in layers that this view holds; a strong reference would keep the
    // view alive through its own layers.
    std::weak_ptr<ZEUIShrinkView> weak = std::static_pointer_cast<ZEUIShrinkView>(shared_from_this());
    ladderLayer_->setDrawHandler([weak](platform::Layer&, platform::GraphicsContext& ctx) {
        if (auto s = weak.lock()) fill(ctx, s->ladderShapedPath(s->bounds().size), s->ladderColor_);
    });
    triangleLayer_->setDrawHandler([weak](platform::Layer&, platform::GraphicsContext& ctx) {
        if (auto s = weak.lock()) fill(ctx, s->trianglePath(s->bounds().size), s->triangleColor_);
    });
    placeLayers();
}

// With hide set, the ordinary page widgets vanish and the one called nextWidgetName appears;
// without it, the reverse. If no such name is set, the flag applies to the page widgets alike.
void ZEUIShrinkView::updateSubViewShowState(bool hide) {
    widgets::ZEWidgetPage* page = pageService();
    // Showing and hiding happens with page requests switched off, followed by one group commit. If
    // they were off already, this call neither changes that nor commits, and leaves both to
    // whoever switched them off.
    const bool gate = page && page->isAllowRequest();
    if (gate) page->setIsAllowRequest(false);
    for (const auto& v : subviews()) {
        if (!dynamic_cast<widgets::ZEUIView*>(v.get())) continue;
        const bool next =
            hasNext() && platform::asciiEqualsIgnoreCase(widgets::viewName(*v).value_or(""), *nextWidgetName);
        v->setHidden(next ? !hide : hide);
    }
    if (gate) page->CommitPageGroupRequest();
}

void ZEUIShrinkView::collapse() {
    if (hasNext()) {
        // Giving up before the state changes keeps the panel usable as open when its constraint
        // can't be replaced.
        if (!swapTo(secondLevelConstraint_)) return;
        shrinkState = kMiddle;
        updateSubViewShowState(true);
    } else {
        if (!swapTo(minConstraint_)) return;
        shrinkState = kClosed;
        updateSubViewShowState(false);
    }
}

void ZEUIShrinkView::showShrink(bool close) {
    if (close) {
        // Closing applies to an open panel and opening to a folded one, so a repeated call has no
        // effect.
        if (shrinkState != kOpen) return;
        collapse();
    } else {
        if (shrinkState != kMiddle && shrinkState != kClosed) return;
        if (!swapTo(preConstraint_)) return;
        shrinkState = kOpen;
        updateSubViewShowState(false);
    }
    setNeedsDisplay(true);
}

// The flag changes at once, but the fold itself runs later on the main run loop, so shrinkState
// still has its old value when this returns. The weak reference lets the view go away in between.
void ZEUIShrinkView::setClose(bool close) {
    isclose = close;
    std::weak_ptr<ZEUIShrinkView> weak = std::static_pointer_cast<ZEUIShrinkView>(shared_from_this());
    platform::RunLoop::main().post([weak, close] {
        if (auto s = weak.lock()) s->showShrink(close);
    });
}

void ZEUIShrinkView::setHover(bool on) {
    hover_ = on;
    if (auto w = window()) w->invalidateCursorRectsForView(this);
}

void ZEUIShrinkView::resetCursorRects() {
    // The resize cursor appears in the same state in which mouseDragged would resize: open and
    // dragAble.
    if (shrinkState != kOpen || !dragAble) return;
    Rect rt;
    getRect(bounds().size, &rt, nullptr);
    addCursorRect(rt, horizontalAxis() ? platform::Cursor::kResizeLeftRight : platform::Cursor::kResizeUpDown);
}

void ZEUIShrinkView::setAnimatorInformation(bool on) {
    // A drag keeps the look it began with, and before onInitialize there are no layers to change.
    if (draging_ || !backgroundLayer_) return;
    Rect rt, rc;
    getRect(bounds().size, &rt, &rc);
    // Within the transaction the background grows from the handle to the full strip on hover and
    // shrinks back afterwards, over animationDuration.
    platform::LayerTransaction::begin();
    platform::LayerTransaction::setAnimationDuration(animationDuration);
    backgroundLayer_->setBackgroundColor(on ? hoverBackColor : normalHoverColor);
    backgroundLayer_->setFrame(on ? rt : rc);
    platform::LayerTransaction::commit();
    // The draw handlers read these two colours when they run, so both layers have to be redrawn.
    triangleColor_ = on ? hoverTriangleColor : normalTriangleColor;
    ladderColor_ = on ? hoverLadderShapedColor : normalLadderShapedColor;
    ladderLayer_->setNeedsDisplay();
    triangleLayer_->setNeedsDisplay();
}

void ZEUIShrinkView::placeLayers() {
    if (!userLayer_) return;
    platform::LayerTransaction::begin();
    // Without this, the frame changes would be animated and the layers would lag behind the panel
    // as it is resized.
    platform::LayerTransaction::setDisableActions(true);
    const Rect b = bounds();
    userLayer_->setFrame(b);
    Rect rt, rc;
    getRect(b.size, &rt, &rc);
    // During a drag the background keeps its size. For toLeft and toUp the strip lies at the far
    // edge, so it is moved along as the bounds change; for the other two it starts near the origin
    // and can stay.
    if (draging_) {
        Rect f = backgroundLayer_->frame();
        if (direction() == Direction::toLeft) f.origin.x = b.width() - f.width();
        if (direction() == Direction::toUp) f.origin.y = b.height() - f.height();
        backgroundLayer_->setFrame(f);
    } else {
        backgroundLayer_->setFrame(hover_ ? rt : rc);
    }
    ladderLayer_->setFrame(b);
    triangleLayer_->setFrame(b);
    ladderLayer_->setNeedsDisplay();
    triangleLayer_->setNeedsDisplay();
    platform::LayerTransaction::commit();
}

void ZEUIShrinkView::flashLayout() { placeLayers(); }

void ZEUIShrinkView::resizeSubviewsWithOldSize(const Size& oldSize) {
    ZEUIView::resizeSubviewsWithOldSize(oldSize);
    placeLayers();
}

void ZEUIShrinkView::viewDidSetFrameStyle() {
    // A style that arrives before onInitialize finds no layers; onInitialize then picks up the
    // colours itself.
    if (backgroundLayer_) {
        backgroundLayer_->setBackgroundColor(normalHoverColor);
        triangleColor_ = normalTriangleColor;
        ladderColor_ = hoverLadderShapedColor;
        ladderLayer_->setNeedsDisplay();
        triangleLayer_->setNeedsDisplay();
    }
    ZEUIView::viewDidSetFrameStyle();
}

void ZEUIShrinkView::drawRect(const Rect& dirty) {
    (void)dirty;
    // The back colour fills the strip alone, not the whole panel, because the base drawing isn't
    // called.
    const auto& back = appearance().backcolor;
    auto* ctx = platform::GraphicsContext::current();
    if (!back || !ctx) return;
    Rect rt;
    getRect(bounds().size, &rt, nullptr);
    ctx->setFillColor(*back);
    ctx->fillRect(rt);
}

void ZEUIShrinkView::mouseMoved(const platform::Event& e) {
    ZEUIView::mouseMoved(e);
    Rect rt;
    getRect(bounds().size, &rt, nullptr);
    if (rt.contains(convertPointFromView(e.locationInWindow, nullptr))) {
        if (!hover_) {
            setHover(true);
            setAnimatorInformation(true);
            setNeedsDisplay(true);
        }
    } else {
        // This runs even with hover_ already off, because mouseEntered can clear hover_ without
        // restoring the resting look.
        setAnimatorInformation(false);
        if (hover_) {
            setHover(false);
            setNeedsDisplay(true);
        }
    }
}

void ZEUIShrinkView::mouseEntered(const platform::Event& e) {
    // The strip moves under the pointer during a drag. Entering and leaving must not touch hover_
    // then, as mouseDragged and mouseUp both depend on it.
    if (draging_) return;
    ZEUIView::mouseEntered(e);
    Rect rt;
    getRect(bounds().size, &rt, nullptr);
    const bool in = rt.contains(convertPointFromView(e.locationInWindow, nullptr));
    if (in && !hover_) {
        setHover(true);
        setAnimatorInformation(true);
        setNeedsDisplay(true);
    } else if (!in && hover_) {
        setHover(false);
        setNeedsDisplay(true);
    }
}

void ZEUIShrinkView::mouseExited(const platform::Event& e) {
    if (draging_) return;
    ZEUIView::mouseExited(e);
    if (hover_) {
        setHover(false);
        setAnimatorInformation(false);
        setNeedsDisplay(true);
    }
}

void ZEUIShrinkView::mouseDragged(const platform::Event& e) {
    if (shrinkState == kOpen && hover_ && dragAble) {
        auto c = selfConstraint();
        auto parent = superview();
        if (!c || !parent) {
            data::ZESystemLog(fmt::format("收缩条{}没有尺寸约束，保持原样", name().value_or("")));
        } else {
            // The first step of a drag saves the size it started from, so a panel that collapses
            // on the way reopens at that size.
            if (!draging_) preConstraint_ = copyOf(*c, c->multiplier(), c->constant());
            draging_ = true;
            dragged_ = true;
            const Point p = convertPointFromView(e.locationInWindow, nullptr);
            const Rect b = bounds();
            const double h = shrinkheight;
            double s = -1;
            const Direction d = direction();
            // s is the distance from the panel's fixed edge to the pointer, which is the size
            // being asked for: in a toRight panel 300 wide, a pointer at x = 50 gives 250.
            if (d == Direction::toLeft) s = p.x;
            if (d == Direction::toRight) s = b.width() - p.x;
            if (d == Direction::toUp) s = p.y;
            if (d == Direction::toDown) s = b.height() - p.y;
            if (d != Direction::none) {
                if (s < threshold()) {
                    // This leaves the open state, so further drag events do nothing until the
                    // button is released.
                    collapse();
                } else {
                    std::shared_ptr<LayoutConstraint> next;
                    if (c->hasSecondItem()) {
                        const double across = horizontalAxis() ? parent->bounds().width() : parent->bounds().height();
                        // Solves size = multiplier * across + constant for the multiplier: with a
                        // superview 1000 wide, constant 0 and s = 250 it is 0.25. The panel then
                        // keeps its share when the superview is resized.
                        if (across > 0) next = copyOf(*c, (s - c->constant()) / across, c->constant());
                    } else {
                        const double constant = (d == Direction::toLeft || d == Direction::toUp) ? s : s + h;
                        next = copyOf(*c, c->multiplier(), constant);
                    }
                    if (next) swapTo(next);
                }
            }
        }
    }
    ZEUIView::mouseDragged(e);
}

void ZEUIShrinkView::mouseUp(const platform::Event& e) {
    if (!hover_) return;
    // A release that ends a drag must not toggle the panel as a click would. If the panel is still
    // open, the dragged size becomes the one that val reports and reopening restores; after a
    // collapse the size from before the drag is kept.
    if (dragged_) {
        draging_ = false;
        dragged_ = false;
        if (shrinkState == kOpen)
            if (auto c = selfConstraint()) preConstraint_ = copyOf(*c, c->multiplier(), c->constant());
    } else if (shrinkState == kClosed || shrinkState == kMiddle) {
        if (shrinkState == kClosed) {
            if (swapTo(preConstraint_)) {
                shrinkState = kOpen;
                updateSubViewShowState(false);
            }
        } else {
            // The ordinary children come back before the panel widens, and the named child is
            // hidden in the same call.
            updateSubViewShowState(false);
            if (swapTo(preConstraint_)) shrinkState = kOpen;
        }
    } else if (shrinkState == kOpen) {
        // A click on an open panel folds it to the middle state if there is a named child to show
        // there, otherwise down to the strip.
        if (hasNext()) {
            if (swapTo(secondLevelConstraint_)) {
                shrinkState = kMiddle;
                updateSubViewShowState(true);
            }
        } else if (swapTo(minConstraint_)) {
            shrinkState = kClosed;
            updateSubViewShowState(true);
        }
    } else {
        data::ZESystemLog(fmt::format("{} {} : {} 收缩条{}在鼠标抬起时出错，收缩状态出错{}", "ZEUIShrinkView",
                                static_cast<const void*>(this), "mouseUp:", name().value_or(""), shrinkState));
    }
    // The triangle's direction depends on shrinkState, so the layers are redrawn after the state
    // has settled.
    placeLayers();
    setNeedsDisplay(true);
    // Reached after a drag as well as after a click, so the script runs in both cases and finds
    // the new state in place.
    if (const auto& click = script(widgets::ZEScript::click); click && !click->empty())
        ExecuteEvent(click, "'click'", std::nullopt, &e);
}

}  // namespace containers
