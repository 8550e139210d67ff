/*
 * Implements the tree of views: geometry, parent links, hiding, invalidation, hit testing,
 * coordinate conversion, constraints and layout. Setters mostly just record that work is due:
 * dirty rects go to the window, and layout flags climb to the root, where layoutPass() later works
 * them off from the top down. A tree is served by one layout engine, kept by its root, so adding
 * or removing a subtree has to hand its constraints over. Parent and window are each stored twice,
 * as a reference and as a plain pointer for quick walks, and the two must change together.
 */
#include "platform/ui/View.h"
#include "platform/object/ClassBuilder.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <atomic>

#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/layout/LayoutEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform {

HX_CLASS(View) {
    c.declare({
        property("frame", &View::frame, &View::setFrame),
        readonly("bounds", &View::bounds),
        property("hidden", &View::isHidden, &View::setHidden),
        property("alphaValue", &View::alphaValue, &View::setAlphaValue),
        readonly("tag", &View::tag),
        property("identifier", &View::identifier, &View::setIdentifier),
        property("autoresizingMask", &View::autoresizingMask, &View::setAutoresizingMask),
        property("autoresizesSubviews", &View::autoresizesSubviews, &View::setAutoresizesSubviews),
        property("wantsLayer", &View::wantsLayer, &View::setWantsLayer),
        property("translatesAutoresizingMaskIntoConstraints",
                 &View::translatesAutoresizingMaskIntoConstraints,
                 &View::setTranslatesAutoresizingMaskIntoConstraints),
        readonly("flipped", &View::isFlipped),
        readonly("superview", &View::superview),
        readonly("window", &View::window),
        readonly("subviews",
                 [](View& v) {
                     Value::Array out;
                     for (const auto& s : v.subviews()) out.emplace_back(s);
                     return out;
                 }),
        method("addSubview:", [](View& v, const std::shared_ptr<View>& s) { v.addSubview(s); }),
        method("removeFromSuperview", &View::removeFromSuperview),
        method("viewWithTag:", &View::viewWithTag),
        method("setNeedsDisplay:", &View::setNeedsDisplay),
    });
}

View::View() = default;

View::View(const Rect& frame) : frame_(frame) {}

namespace {
// Views of any tree waiting for updateConstraints(): a layout pass walks its tree for them only
// while there are some, as hardly any view ever asks. Atomic: a page may be built on a worker thread.
std::atomic<size_t> gViewsNeedingConstraintUpdate{0};
}  // namespace

// A view destroyed while it still waits for updateConstraints() gives its count back. Otherwise
// the counter would stay above zero and layout passes would go on walking their trees for nothing.
View::~View() {
    if (needsUpdateConstraints_) gViewsNeedingConstraintUpdate.fetch_sub(1, std::memory_order_relaxed);
}

std::string View::description() const {
    return fmt::format("{} {} frame {}", className(), static_cast<const void*>(this), frame_.toString());
}

// ---- geometry

void View::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    willChangeValueForKey("frame");
    Rect old = frame_;
    // The superview repaints the place the view leaves; the setNeedsDisplay() further down covers
    // the place it arrives at.
    if (View* s = superviewPointer()) s->setNeedsDisplayInRect(old);
    frame_ = frame;
    // Written as not >= 0 rather than < 0 so that a NaN size, for which both comparisons are
    // false, becomes 0 as a negative one does.
    if (!(frame_.size.width >= 0)) frame_.size.width = 0;
    if (!(frame_.size.height >= 0)) frame_.size.height = 0;
    if (layer_) layer_->setFrame(Rect({0, 0}, frame_.size));
    if (!(old.size == frame_.size)) resizeSubviewsWithOldSize(old.size);
    // While the engine is applying its own results, the frames it sets are not reported back to
    // it; otherwise a layout pass would keep making new work for itself.
    if (View* root = rootView(); root->engine_ && !root->engine_->isApplying()) {
        // Someone else moved the view: the solver learns its new frame (translating views) or the
        // superview's new size at the next pass.
        root->engine_->viewChanged(*this);
        root->setNeedsLayout(true);
    }
    setNeedsDisplay(true);
    geometryChanged();
    didChangeValueForKey("frame");
    if (postsFrameChanges_ && frameObservers_.size() == 1) {
        // Mostly one (a widget's own): a copy of it alone stays whole if it removes itself.
        auto fn = frameObservers_.front().second;
        fn(*this);
    } else if (postsFrameChanges_) {
        // The loop runs over a copy because an observer may add or remove observers. One that is
        // removed during the loop is still called in this round.
        auto observers = frameObservers_;
        for (auto& [token, fn] : observers) fn(*this);
    }
}

void View::setBoundsOrigin(const Point& origin) {
    if (origin == boundsOrigin_) return;
    boundsOrigin_ = origin;
    if (View* root = rootView(); root->engine_) {
        root->engine_->invalidateStructure();
        root->setNeedsLayout(true);
    }
    setNeedsDisplay(true);
    geometryChanged();
}

// The window is asked for again after updateTrackingAreas() instead of being kept from the first
// test, so a view that has left its window by then reports nothing.
void View::geometryChanged() {
    if (windowPointer()) {
        updateTrackingAreas();
        if (Window* w = windowPointer()) w->viewGeometryChanged();
    }
}

void View::resizeSubviewsWithOldSize(const Size& oldSize) {
    if (!autoresizesSubviews_) return;
    double dw = frame_.width() - oldSize.width, dh = frame_.height() - oldSize.height;
    if (dw == 0 && dh == 0) return;
    // The change is shared equally among the flexible parts: leading margin, size, trailing margin.
    auto distribute = [](double delta, double pos, double size, unsigned m, unsigned fix0, unsigned flex,
                         unsigned fix1, double* outPos, double* outSize) {
        int parts = ((m & fix0) ? 1 : 0) + ((m & flex) ? 1 : 0) + ((m & fix1) ? 1 : 0);
        *outPos = pos;
        *outSize = size;
        if (parts == 0) return;
        // A superview that grows by 30 gives a child at x 10, 50 wide, with a flexible left margin
        // and width, two shares of 15. The child moves to x 25 and becomes 65 wide, and its right
        // margin stays as it was.
        double share = delta / parts;
        if (m & fix0) *outPos += share;
        if (m & flex) *outSize = std::max(0.0, size + share);
    };
    for (auto& v : subviews_) {
        unsigned m = v->autoresizingMask_;
        // Views laid out by constraints get their frames from the solver.
        if (m == kViewNotSizable || !v->translatesMask_) continue;
        Rect f = v->frame_;
        double x, w, y, h;
        distribute(dw, f.x(), f.width(), m, kViewMinXMargin, kViewWidthSizable, kViewMaxXMargin, &x, &w);
        distribute(dh, f.y(), f.height(), m, kViewMinYMargin, kViewHeightSizable, kViewMaxYMargin, &y, &h);
        v->setFrame({x, y, w, h});
    }
}

// The token is the handle for removeFrameChangeObserver(). It comes from a counter that goes up
// with each call, so removing an observer does not shift the tokens of the others.
int View::addFrameChangeObserver(FrameObserver observer) {
    int token = nextObserverToken_++;
    frameObservers_.emplace_back(token, std::move(observer));
    return token;
}

void View::removeFrameChangeObserver(int token) {
    std::erase_if(frameObservers_, [token](const auto& o) { return o.first == token; });
}

// ---- tree

void View::addSubview(const std::shared_ptr<View>& view) {
    addSubview(view, WindowOrderingMode::kAbove, nullptr);
}

void View::addSubview(const std::shared_ptr<View>& view, WindowOrderingMode place, const View* relativeTo) {
    // A view cannot hold itself or one of its ancestors.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    // Above with no sibling named means the end of the list, which hitTest() asks first; below
    // means the start. If relativeTo is not among the subviews, this default stands.
    size_t index = place == WindowOrderingMode::kAbove ? subviews_.size() : 0;
    if (relativeTo) {
        for (size_t i = 0; i < subviews_.size(); ++i)
            if (subviews_[i].get() == relativeTo) index = place == WindowOrderingMode::kAbove ? i + 1 : i;
    }
    if (view->superview().get() == this) {
        // Re-ordering among siblings.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t old = it - subviews_.begin();
        subviews_.erase(it);
        // The index was worked out with the view still in the list. Moving A above C in A, B, C
        // gives index 3; taking A out shifts the rest down by one, so it goes in at 2, giving B,
        // C, A.
        if (index > old) --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        setNeedsDisplayInRect(view->frame_);
        return;
    }
    std::shared_ptr<View> keep = view;
    keep->View::removeFromSuperview();  // a move, not a removal: overrides do not run
    // The index was found before the removal, whose callbacks may have shortened this list, so it
    // is clamped once more.
    insertSubview(keep, std::min(index, subviews_.size()));
}

// Links in a view that has no superview at this point; callers remove it from its old one first.
// The "will" callbacks run while the old state still holds, and the "did" callbacks once parent
// and window are both set. The layout engine comes last, when rootView() already finds the new
// root. The index must not exceed the number of subviews.
void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    auto w = window();
    // A view that was the root of its own tree may bring an engine. Below another root it would
    // not be used, so it is taken off here and dropped on return. That there was one still tells
    // the code below to create an engine for a tree that had none.
    std::unique_ptr<LayoutEngine> movedEngine = std::move(view->engine_);
    view->viewWillMoveToSuperview(this);
    if (view->window() != w) {
        std::function<void(View&)> will = [&](View& v) {
            v.viewWillMoveToWindow(w.get());
            for (auto& s : v.subviews_) will(*s);
        };
        will(*view);
    }
    subviews_.insert(subviews_.begin() + index, view);
    view->superview_ = sharedView();
    view->superviewPointer_ = this;
    bool windowChanged = view->window() != w;
    if (windowChanged) view->setWindowRecursive(w);
    view->viewDidMoveToSuperview();
    didAddSubview(view.get());
    view->setNeedsDisplay(true);
    View* root = rootView();
    if (root->engine_) {
        // The system as it stands takes the newcomer's constraints; nothing else of it changed.
        root->engine_->subtreeAdded(*view);
        root->setNeedsLayout(true);
    } else if (movedEngine) {
        root->layoutEngine(true)->invalidateStructure();
        root->setNeedsLayout(true);
    }
    // Layout requests made before the move climbed no further than the newcomer's old root. They
    // are raised again from here, or the new ancestors would not be flagged and layoutPass() would
    // not descend to the view.
    if (view->needsLayout_ || view->subtreeNeedsLayout_ || view->needsUpdateConstraints_) setNeedsLayout(true);
    if (w) w->viewGeometryChanged();
}

void View::removeFromSuperview() {
    auto super = superview();
    if (!super) return;
    // The superview's list may hold the last reference, so this one keeps the view alive until the
    // function ends.
    std::shared_ptr<View> self = sharedView();
    // These callbacks, and the window's own notice below, run while the view is still linked, so
    // overrides can still reach the superview and the window they are about to leave.
    super->willRemoveSubview(this);
    viewWillMoveToSuperview(nullptr);
    auto w = window();
    if (w) {
        std::function<void(View&)> will = [&](View& v) {
            v.viewWillMoveToWindow(nullptr);
            for (auto& s : v.subviews_) will(*s);
        };
        will(*this);
        w->viewWillLeaveWindow(this);
    }
    super->setNeedsDisplayInRect(frame_);
    // The old root has to be found while the link stands. Once superviewPointer_ is cleared,
    // rootView() is this view itself, and layoutEngine(true) below gives it an engine of its own.
    View* oldRoot = super->rootView();
    std::erase(super->subviews_, self);
    superview_.reset();
    superviewPointer_ = nullptr;
    if (oldRoot->engine_) {
        // Both trees lose the constraints that linked them: the old one takes the subtree out of its
        // system as it stands, the subtree builds one of its own when laid out alone.
        oldRoot->engine_->subtreeRemoved(*this);
        oldRoot->setNeedsLayout(true);
        layoutEngine(true)->invalidateStructure();
    }
    if (w) setWindowRecursive(nullptr);
    viewDidMoveToSuperview();
    if (w) w->viewGeometryChanged();
}

bool View::replaceSubview(const std::shared_ptr<View>& old, const std::shared_ptr<View>& replacement) {
    if (!old || old->superview().get() != this) return false;
    // Without a replacement this returns false and the old view stays. Replacing a view with
    // itself changes nothing and counts as success.
    if (!replacement || replacement == old) return replacement == old;
    if (isDescendantOf(replacement.get())) return false;
    replacement->View::removeFromSuperview();  // a move
    // Looked up after the replacement has been taken out, as it may have been a sibling in front
    // of the old view. Replacing C with A in A, B, C leaves B, C first, so the index is 1 and the
    // result is B, A.
    auto it = std::find(subviews_.begin(), subviews_.end(), old);
    size_t index = it - subviews_.begin();
    old->removeFromSuperview();
    insertSubview(replacement, std::min(index, subviews_.size()));
    return true;
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->superviewPointer())
        if (v == ancestor) return true;
    return false;
}

// Sets the whole subtree's window from the top down, but calls viewDidMoveToWindow() on the way
// back up: when a view's callback runs, its subviews already belong to the new window and have had
// theirs. A null window means leaving.
void View::setWindowRecursive(const std::shared_ptr<Window>& window) {
    window_ = window;
    windowPointer_ = window.get();
    // A view entering a window may have stale cursor rects from the previous one.
    cursorRects_.clear();
    for (auto& s : subviews_) s->setWindowRecursive(window);
    viewDidMoveToWindow();
    if (window) updateTrackingAreas();
}

void View::backingPropertiesChanged() {
    viewDidChangeBackingProperties();
    // Iterates over a copy, so that a callback may add or remove subviews of this view.
    for (auto& s : std::vector(subviews_)) s->backingPropertiesChanged();
}

void View::viewWillMoveToSuperview(View*) {}
void View::viewDidMoveToSuperview() {}
void View::viewWillMoveToWindow(Window*) {}
void View::viewDidMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}

// ---- hiding

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superviewPointer())
        if (v->hidden_) return true;
    return false;
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    // The state before and after takes the ancestors into account. Showing a view inside a hidden
    // superview changes its flag and the observed key, but neither repaints it nor calls
    // viewDidUnhide(), since it still cannot be seen.
    bool was = isHiddenOrHasHiddenAncestor();
    willChangeValueForKey("hidden");
    hidden_ = hidden;
    didChangeValueForKey("hidden");
    if (layer_) layer_->setHidden(hidden);
    bool now = isHiddenOrHasHiddenAncestor();
    auto w = window();
    if (now && w) w->viewWillLeaveWindow(this);
    if (auto s = superview()) s->setNeedsDisplayInRect(frame_);
    if (!now) setNeedsDisplay(true);
    if (was != now) notifyHiddenChange(now, true);
    if (w) w->viewGeometryChanged();
}

void View::notifyHiddenChange(bool hidden, bool self) {
    // A descendant hidden on its own did not change.
    if (!self && hidden_) return;
    if (hidden)
        viewDidHide();
    else
        viewDidUnhide();
    // The callback just made, or those of the children, may change the subviews, so the walk goes
    // over a copy that also keeps the children alive.
    auto children = subviews_;
    for (auto& s : children) s->notifyHiddenChange(hidden, false);
}

void View::viewDidHide() {}
void View::viewDidUnhide() {}

// ---- drawing

void View::setNeedsDisplay(bool needs) {
    if (!needs) {
        needsDisplay_ = false;
        return;
    }
    // Outside a window a view only notes that it is to be drawn, as setNeedsDisplayInRect would. Building
    // a page sets every property of every widget while none is in a window yet.
    if (!windowPointer()) {
        if (!needsDisplay_) {
            const Rect b = bounds();
            // Intersecting the bounds with themselves puts them through the same test as
            // setNeedsDisplayInRect() does, so both paths agree on which sizes have something to
            // draw. A flag that is already set is left alone.
            needsDisplay_ = !b.intersection(b).isEmpty();
        }
        return;
    }
    setNeedsDisplayInRect(bounds());
}

namespace {
// A view's transform to the given superview (none: the window).
AffineTransform transformTo(const View& v, const View* super) {
    const bool superFlipped = super ? super->isFlipped() : true;
    const Rect f = v.frame();
    const Point bo = v.bounds().origin;
    double tx = f.x() - bo.x;
    if (v.isFlipped() == superFlipped) return {1, 0, 0, 1, tx, f.y() - bo.y};
    // When the two sides count y in opposite directions, the axis is mirrored. With frame y 10,
    // height 50 and bounds origin y 20 the offset is 80: local y 20 lands at 60 and local y 70 at
    // 10, the two edges of the frame.
    return {1, 0, 0, -1, tx, f.y() + f.height() + bo.y};
}

// The part of `r` (this view's coordinates) inside the bounds of every ancestor, in window
// coordinates, from one walk up the tree: each view's transform to the window is built on its
// superview's, where asking each view for its own would walk the tree again.
Rect visibleInWindow(const View& self, const Rect& r, AffineTransform* toWindow, bool* hidden) {
    // A fixed array spares an allocation on a path taken very often. Entry 0 is the view itself
    // and entry n - 1 the root.
    constexpr size_t kDepth = 64;
    const View* chain[kDepth];
    size_t n = 0;
    bool anyHidden = false;
    bool deep = false;
    for (const View* v = &self; v; v = v->superviewPointer()) {
        anyHidden = anyHidden || v->isHidden();
        if (n == kDepth)
            deep = true;
        else
            chain[n++] = v;
    }
    if (hidden) *hidden = anyHidden;
    AffineTransform t;
    Rect out;
    if (deep) {
        // Deeper than any real window: the plain walk.
        t = self.transformToWindow();
        out = t.apply(r);
        for (auto s = self.superview(); s && !out.isEmpty(); s = s->superview())
            out = out.intersection(s->convertRectToView(s->bounds(), nullptr));
    } else {
        // Goes from the root down, so that t still holds the superview's transform to the window
        // when a view's own is put in front of it. The ancestors add their bounds to the clip, and
        // the view itself adds r. The result is not cut to the view's own bounds, so callers pass
        // a rect that lies within them.
        for (size_t i = n; i-- > 0;) {
            t = transformTo(*chain[i], i + 1 < n ? chain[i + 1] : nullptr).concat(t);
            const Rect mine = t.apply(i == 0 ? r : chain[i]->bounds());
            out = i + 1 == n ? mine : out.intersection(mine);
        }
    }
    if (toWindow) *toWindow = t;
    return out;
}
}  // namespace

void View::setNeedsDisplayInRect(const Rect& rect) {
    Rect r = rect.intersection(bounds());
    if (r.isEmpty()) return;
    // Set before the window and the hidden state are looked at, so a view that cannot be seen now
    // still remembers that it has to be drawn.
    needsDisplay_ = true;
    // Asked three times for every frame a layout pass sets: no reference to the window is taken.
    Window* w = windowPointer();
    if (!w) return;
    // Once the whole window is to be redrawn (a resize, a page shown in it), nothing can add to that.
    const std::vector<Rect>& dirty = w->dirtyRects();
    if (dirty.size() == 1 && dirty.front().contains(Rect({0, 0}, w->frame().size))) return;
    bool hidden = false;
    const Rect visible = visibleInWindow(*this, r, nullptr, &hidden);
    if (!hidden && !visible.isEmpty()) w->invalidateRect(visible);
}

void View::drawRect(const Rect&) {}

namespace {

// A subview's cover in its superview's coordinates, within the superview's bounds (the window clips a
// subview's drawing to them).
Rect coverInSuperview(View& sub, const Rect& superBounds) {
    const AffineTransform t = sub.transformToSuperview();
    // A shift by part of a pixel, such as x 10.5, would leave the edge pixels only partly covered,
    // so such a subview counts as covering nothing.
    if (!t.movesByWholePixels()) return {};
    const Rect cover = sub.opaqueCover();
    return cover.isEmpty() ? Rect() : t.apply(cover).intersection(superBounds).wholePixelsInside();
}

}  // namespace

// Returns one rect that is sure to be painted opaquely, in this view's coordinates, or an empty
// one. It may claim too little but must not claim too much, because fillUnderSubviews() leaves out
// what is claimed here. Covers are not joined: two opaque subviews of 50 by 100 side by side give
// just the first of them.
Rect View::opaqueCover() {
    if (hidden_) return {};
    // A layer that fades, moves or rounds what it shows leaves no pixel sure.
    if (layer_ && !layer_->keepsContentInPlace()) return {};
    const Rect b = bounds();
    // No subview's cover goes beyond the bounds.
    if (layer_ && layer_->paintsOpaqueGround()) return b.wholePixelsInside();
    Rect best;
    const Rect own = opaqueRect();
    if (own.width() > 0 && own.height() > 0 && own == own.integral()) best = own.intersection(b);
    if (best == b) return best.wholePixelsInside();
    for (auto& s : subviews_) {
        // A subview covers at most its frame: one no larger than the best so far is passed over.
        const Rect f = s->frame().intersection(b);
        if (f.width() * f.height() <= best.width() * best.height()) continue;
        const Rect r = coverInSuperview(*s, b);
        if (r.width() * r.height() > best.width() * best.height()) best = r;
    }
    return best.wholePixelsInside();
}

void View::fillUnderSubviews(GraphicsContext& ctx, const Rect& rect) {
    // Only whole pixels on whole device pixels are cut: there each pixel is written once either way. A
    // fill that shows nothing goes as it is (no cover is worth looking for).
    if (subviews_.empty() || ctx.fillColor().alpha() <= 0 || ctx.alpha() <= 0 || rect != rect.integral() ||
        !ctx.transform().movesByWholePixels())
        return ctx.fillRect(rect);
    // Starts with the whole rect and takes away what the subviews are sure to paint over. If
    // nothing is left, no fill is made.
    std::vector<Rect> parts{rect};
    const Rect b = bounds();
    for (auto& s : subviews_) {
        cutOut(parts, coverInSuperview(*s, b).intersection(rect));
        if (parts.empty()) return;
    }
    for (const Rect& p : parts) ctx.fillRect(p);
}

void cutOut(std::vector<Rect>& parts, const Rect& cover) {
    if (cover.width() <= 0 || cover.height() <= 0) return;
    std::vector<Rect> left;
    for (const Rect& p : parts) {
        const Rect c = p.intersection(cover);
        if (c.width() <= 0 || c.height() <= 0) {
            left.push_back(p);
            continue;
        }
        Rect strips[4];
        // A cover in the middle of a part leaves four strips around it, one along an edge fewer,
        // and one over the whole part none, so that part disappears. The strips replace the part
        // in the new list.
        left.insert(left.end(), strips, strips + p.stripsAround(c, strips));
    }
    parts = std::move(left);
}

bool viewSnapshotInProgress();  // ViewSnapshot.cpp

bool View::needsToDrawRect(const Rect& rect) const {
    // Tested before the window, because a snapshot does not go by the window's dirty rects and has
    // to work for a view that is in no window.
    if (viewSnapshotInProgress()) return true;
    auto w = window();
    if (!w) return false;
    Rect inWindow = convertRectToView(rect, nullptr);
    for (const Rect& d : w->rectsBeingDrawn())
        if (d.intersects(inWindow)) return true;
    return false;
}

void View::displayIfNeeded() {
    if (auto w = window()) w->displayIfNeeded();
}

void View::display() {
    setNeedsDisplay(true);
    displayIfNeeded();
}

// ---- hit testing and conversion

std::shared_ptr<View> View::hitTest(const Point& p) {
    if (hidden_ || !frame_.contains(p)) return nullptr;
    Point local = transformToSuperview().inverted().apply(p);
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        std::shared_ptr<View> child = *it;
        if (auto hit = child->hitTest(local)) return hit;
    }
    return sharedView();
}


// Without a superview the other side is the window, whose y runs downwards. An unflipped root at y
// 0 that is 400 high is therefore mirrored: its local y 0 lands at 400.
AffineTransform View::transformToSuperview() const {
    const View* super = superviewPointer();
    bool superFlipped = super ? super->isFlipped() : true;
    double tx = frame_.x() - boundsOrigin_.x;
    if (isFlipped() == superFlipped) return {1, 0, 0, 1, tx, frame_.y() - boundsOrigin_.y};
    return {1, 0, 0, -1, tx, frame_.y() + frame_.height() + boundsOrigin_.y};
}

AffineTransform View::transformToWindow() const {
    AffineTransform t;
    for (const View* v = this; v; v = v->superviewPointer()) t = t.concat(v->transformToSuperview());
    return t;
}

// Conversions go through window coordinates, and a null view stands for the window. The two views
// need to share a root, since that is where their transforms meet.
Point View::convertPointToView(const Point& p, const View* to) const {
    Point inWindow = transformToWindow().apply(p);
    return to ? to->transformToWindow().inverted().apply(inWindow) : inWindow;
}

Point View::convertPointFromView(const Point& p, const View* from) const {
    Point inWindow = from ? from->transformToWindow().apply(p) : p;
    return transformToWindow().inverted().apply(inWindow);
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
    Rect inWindow = transformToWindow().apply(r);
    return to ? to->transformToWindow().inverted().apply(inWindow) : inWindow;
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
    Rect inWindow = from ? from->transformToWindow().apply(r) : r;
    return transformToWindow().inverted().apply(inWindow);
}

Point View::convertPointToScreen(const Point& p) const {
    Point inWindow = convertPointToView(p, nullptr);
    auto w = window();
    return w ? w->convertPointToScreen(inWindow) : inWindow;
}

Point View::convertPointFromScreen(const Point& p) const {
    auto w = window();
    return convertPointFromView(w ? w->convertPointFromScreen(p) : p, nullptr);
}

// The part of the bounds that the ancestors do not clip, empty outside a window. Hiding is not
// considered: a hidden view still gets the rect it would show.
Rect View::visibleRect() const {
    if (!window()) return {};
    AffineTransform toWindow;
    const Rect r = visibleInWindow(*this, bounds(), &toWindow, nullptr);
    if (r.isEmpty()) return {};
    return toWindow.inverted().apply(r);
}

// ---- tracking areas and cursor rects

void View::addTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    const auto areas = trackingAreas();
    if (!area || std::find(areas.begin(), areas.end(), area) != areas.end()) return;
    if (areas.empty()) {
        oneArea_ = area;
    } else {
        // A single area sits in oneArea_ without needing the vector. When a second one arrives
        // both go into moreAreas_, so at most one of the two places is in use and the order of
        // adding is kept.
        if (oneArea_) moreAreas_.push_back(std::move(oneArea_));
        moreAreas_.push_back(area);
    }
    if (Window* w = windowPointer()) w->viewGeometryChanged();
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    if (oneArea_ == area)
        oneArea_.reset();
    else
        std::erase(moreAreas_, area);
}

void View::addCursorRect(const Rect& rect, Cursor cursor) {
    if (!rect.isEmpty()) cursorRects_.push_back({rect, cursor});
}

void View::removeCursorRect(const Rect& rect, Cursor cursor) {
    std::erase_if(cursorRects_, [&](const CursorRect& c) { return c.rect == rect && c.cursor == cursor; });
}

void View::discardCursorRects() { cursorRects_.clear(); }

// ---- identity

std::shared_ptr<View> View::viewWithTag(long wanted) {
    if (tag() == wanted) return sharedView();
    for (auto& s : subviews_)
        if (auto found = s->viewWithTag(wanted)) return found;
    return nullptr;
}

void View::propertyDidChange(std::string_view) { setNeedsDisplay(true); }

// ---- key equivalents and dragging

bool View::performKeyEquivalent(const Event& event) {
    if (hidden_) return false;
    // Handling a key may change the tree, so the walk uses a copy that keeps the children alive.
    // The front subview is asked first, and the first to handle the event ends the search.
    auto children = subviews_;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->performKeyEquivalent(event)) return true;
    return false;
}

std::shared_ptr<DraggingSession> View::beginDraggingSession(std::vector<DraggingItem> items, const Event& event,
                                                            const std::shared_ptr<DraggingSource>& source) {
    auto& app = Application::shared();
    // One drag runs at a time in the application: while a session is current, or with nothing to
    // drag, the caller gets null.
    if (app.currentDraggingSession() || items.empty()) return nullptr;
    static int sequence = 0;
    auto w = event.windowPtr() ? event.windowPtr() : window();
    Point screen = w ? w->convertPointToScreen(event.locationInWindow) : event.locationInWindow;
    auto session = std::make_shared<DraggingSession>(std::move(items), source, sharedView(), screen, ++sequence);
    // Registered before begin(), so that code called from there already finds the session as the
    // current one.
    app.setDraggingSession(session);
    session->begin();
    return session;
}

// ---- layers

void View::setWantsLayer(bool on) {
    if (on == wantsLayer_) return;
    wantsLayer_ = on;
    if (on) {
        layer_ = makeBackingLayer();
        layer_->setHostView(sharedView());
        // A new layer starts with the view's present size and hidden state; from then on
        // setFrame() and setHidden() pass changes along. Its origin stays at zero, as the view's
        // position is not part of it.
        layer_->setFrame(Rect({0, 0}, frame_.size));
        layer_->setHidden(hidden_);
    } else {
        // The opacity is held by the layer, so it goes with it and alphaValue() is 1 again.
        layer_.reset();
    }
    setNeedsDisplay(true);
}

std::shared_ptr<Layer> View::makeBackingLayer() { return Layer::layer(); }

double View::alphaValue() const { return layer_ ? layer_->opacity() : 1.0; }

void View::setAlphaValue(double alpha) {
    // Without a layer the view is already fully opaque, so none is made for that. A layer made for
    // a lower alpha stays when the alpha returns to 1.
    if (!layer_ && alpha >= 1) return;
    setWantsLayer(true);
    if (layer_->opacity() == alpha) return;
    willChangeValueForKey("alphaValue");
    layer_->setOpacity(alpha);
    didChangeValueForKey("alphaValue");
}

// ---- layout

View* View::rootView() {
    View* v = this;
    while (View* s = v->superviewPointer()) v = s;
    return v;
}

// Finds the engine at the root, whichever view asks. Without `create`, a tree that has not needed
// constraints yields null, and callers then have nothing to tell.
LayoutEngine* View::layoutEngine(bool create) {
    View* root = rootView();
    if (!root->engine_ && create) root->engine_ = std::make_unique<LayoutEngine>(*root);
    return root->engine_.get();
}

bool View::hasAmbiguousLayout() const {
    const View* root = this;
    while (const View* s = root->superviewPointer()) root = s;
    return root->engine_ && root->engine_->hasAmbiguousLayout(*this);
}

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& c) {
    if (!c) return;
    // A constraint has one holder. Adding it to the same view again does nothing; adding it to
    // another takes it from the first, whose engine hears of the removal before this one hears of
    // the addition.
    if (auto h = c->holder()) {
        if (h.get() == this) return;
        h->removeConstraint(c);
    }
    constraints_.push_back(c);
    c->setHolder(sharedView());
    layoutEngine(true)->constraintAdded(c);
    setNeedsLayout(true);
}

void View::addConstraints(const LayoutConstraints& list) {
    for (auto& c : list) addConstraint(c);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& c) {
    auto it = std::find(constraints_.begin(), constraints_.end(), c);
    if (it == constraints_.end()) return;
    // The argument may refer to the very entry erased on the next line, so this reference keeps
    // the constraint alive until the engine has been told.
    std::shared_ptr<LayoutConstraint> keep = c;
    constraints_.erase(it);
    keep->setHolder(nullptr);
    if (auto* engine = layoutEngine()) engine->constraintRemoved(keep);
    setNeedsLayout(true);
}

void View::removeConstraints(const LayoutConstraints& list) {
    LayoutConstraints copy = list;  // the list may be this view's own
    for (auto& c : copy) removeConstraint(c);
}

// Lets go of the constraint without telling the engine or asking for layout, which
// removeConstraint() does. The holder is cleared before the erase, since that may release the last
// reference; `c` must not be used afterwards.
void View::dropGoneConstraint(const LayoutConstraint& c) {
    auto it = std::find_if(constraints_.begin(), constraints_.end(),
                           [&](const auto& held) { return held.get() == &c; });
    if (it == constraints_.end()) return;
    (*it)->setHolder(nullptr);
    constraints_.erase(it);
}

void View::constraintDidChange(LayoutConstraint& c) {
    for (auto& held : constraints_) {
        if (held.get() != &c) continue;
        if (auto* engine = layoutEngine()) engine->constraintChanged(held);
        setNeedsLayout(true);
        return;
    }
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool on) {
    if (on == translatesMask_) return;
    translatesMask_ = on;
    if (auto* engine = layoutEngine()) {
        engine->translationChanged(*this);
        setNeedsLayout(true);
    }
}

void View::invalidateIntrinsicContentSize() {
    // With no engine in the tree, nothing reads the intrinsic size for constraints, so there is
    // nothing to redo.
    if (auto* engine = layoutEngine()) {
        engine->viewChanged(*this);
        setNeedsLayout(true);
    }
}

void View::setContentHuggingPriority(LayoutPriority p, LayoutOrientation o) {
    hugging_[static_cast<int>(o)] = p;
    invalidateIntrinsicContentSize();
}

void View::setContentCompressionResistancePriority(LayoutPriority p, LayoutOrientation o) {
    compression_[static_cast<int>(o)] = p;
    invalidateIntrinsicContentSize();
}

void View::setNeedsLayout(bool needs) {
    needsLayout_ = needs;
    if (!needs) return;
    for (View* v = this; v; v = v->superviewPointer()) {
        // An ancestor that is already flagged has either passed this on to the root or is still
        // ahead of a running layout pass, so the climb can stop. The view itself is not tested, so
        // its superview is looked at even if it was flagged before.
        if (v != this && v->subtreeNeedsLayout_) break;
        v->subtreeNeedsLayout_ = true;
    }
    if (auto w = window()) w->setViewsNeedLayout();
}

void View::setNeedsUpdateConstraints(bool needs) {
    // The counter moves only when the flag really changes. Asking twice must count once, because
    // layoutPass() and the destructor each give back one.
    if (needs != needsUpdateConstraints_)
        needs ? gViewsNeedingConstraintUpdate.fetch_add(1, std::memory_order_relaxed)
              : gViewsNeedingConstraintUpdate.fetch_sub(1, std::memory_order_relaxed);
    needsUpdateConstraints_ = needs;
    if (needs) setNeedsLayout(true);
}

// Starts at the root whichever view asks, since the engine and the flags that lead to waiting
// views are found from there.
void View::layoutSubtreeIfNeeded() { rootView()->layoutPass(); }

void View::layoutPass() {
    // A view's layout() may change constraints or frames again; a few rounds settle that, and a
    // layout that keeps dirtying itself stops here instead of looping for ever.
    for (int round = 0; round < 4; ++round) {
        // The walks are lambdas handed themselves: no std::function to call through for each view.
        auto updateConstraintsPass = [&](auto& self, View& v) -> void {
            for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews_)) self(self, *s);
            if (v.needsUpdateConstraints_) {
                // Cleared before the call, so that an updateConstraints() that asks for another
                // update is counted anew and served in the next round.
                v.needsUpdateConstraints_ = false;
                gViewsNeedingConstraintUpdate.fetch_sub(1, std::memory_order_relaxed);
                v.updateConstraints();
            }
        };
        if (gViewsNeedingConstraintUpdate.load(std::memory_order_relaxed))
            updateConstraintsPass(updateConstraintsPass, *this);
        bool work = engine_ && engine_->hasWork();
        // The engine runs after the constraints are up to date and before layout(), so that
        // layout() sees the solved frames.
        if (work) engine_->update();
        if (!subtreeNeedsLayout_ && !work) return;
        auto layoutViews = [&](auto& self, View& v) -> void {
            if (!v.subtreeNeedsLayout_ && !v.needsLayout_) return;
            // Both flags are cleared before layout() and the subviews run. A request made from
            // inside them flags the path to the root again, and the check at the end of the round
            // then leads to another one.
            v.subtreeNeedsLayout_ = false;
            if (v.needsLayout_) {
                v.needsLayout_ = false;
                v.layout();
            }
            for (auto& s : std::vector<std::shared_ptr<View>>(v.subviews_)) self(self, *s);
        };
        layoutViews(layoutViews, *this);
        if (!(engine_ && engine_->hasWork()) && !subtreeNeedsLayout_) return;
    }
}

// The chain goes from a responder set explicitly to the superview and, from the root of the tree,
// to the window. It ends with null for a root that is in no window.
std::shared_ptr<Responder> View::nextResponder() const {
    if (auto explicitNext = Responder::nextResponder()) return explicitNext;
    if (auto s = superview()) return s;
    if (auto w = window()) return w;
    return nullptr;
}

}  // namespace platform
