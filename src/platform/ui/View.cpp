#include "platform/ui/View.h"

#include <algorithm>
#include <fmt/format.h>

#include "platform/ui/Window.h"

namespace platform {

View::View() = default;

View::View(const Rect& frame) : frame_(frame) {}

View::~View() = default;

std::string View::description() const {
    return fmt::format("{} {} frame {}", className(), static_cast<const void*>(this), frame_.toString());
}

// ---- geometry

void View::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    Rect old = frame_;
    if (auto s = superview()) s->setNeedsDisplayInRect(old);
    frame_ = frame;
    if (!(frame_.size.width >= 0)) frame_.size.width = 0;
    if (!(frame_.size.height >= 0)) frame_.size.height = 0;
    if (!(old.size == frame_.size)) resizeSubviewsWithOldSize(old.size);
    setNeedsDisplay(true);
    geometryChanged();
    if (postsFrameChanges_) {
        auto observers = frameObservers_;
        for (auto& [token, fn] : observers) fn(*this);
    }
}

void View::setBoundsOrigin(const Point& origin) {
    if (origin == boundsOrigin_) return;
    boundsOrigin_ = origin;
    setNeedsDisplay(true);
    geometryChanged();
}

void View::geometryChanged() {
    if (auto w = window()) {
        updateTrackingAreas();
        w->viewGeometryChanged();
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
        double share = delta / parts;
        if (m & fix0) *outPos += share;
        if (m & flex) *outSize = std::max(0.0, size + share);
    };
    for (auto& v : subviews_) {
        unsigned m = v->autoresizingMask_;
        if (m == kViewNotSizable) continue;
        Rect f = v->frame_;
        double x, w, y, h;
        distribute(dw, f.x(), f.width(), m, kViewMinXMargin, kViewWidthSizable, kViewMaxXMargin, &x, &w);
        distribute(dh, f.y(), f.height(), m, kViewMinYMargin, kViewHeightSizable, kViewMaxYMargin, &y, &h);
        v->setFrame({x, y, w, h});
    }
}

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
        if (index > old) --index;
        subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
        setNeedsDisplayInRect(view->frame_);
        return;
    }
    std::shared_ptr<View> keep = view;
    keep->removeFromSuperview();
    insertSubview(keep, std::min(index, subviews_.size()));
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    auto w = window();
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
    bool windowChanged = view->window() != w;
    if (windowChanged) view->setWindowRecursive(w);
    view->viewDidMoveToSuperview();
    didAddSubview(view.get());
    view->setNeedsDisplay(true);
    if (w) w->viewGeometryChanged();
}

void View::removeFromSuperview() {
    auto super = superview();
    if (!super) return;
    std::shared_ptr<View> self = sharedView();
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
    std::erase(super->subviews_, self);
    superview_.reset();
    if (w) setWindowRecursive(nullptr);
    viewDidMoveToSuperview();
    if (w) w->viewGeometryChanged();
}

bool View::replaceSubview(const std::shared_ptr<View>& old, const std::shared_ptr<View>& replacement) {
    if (!old || old->superview().get() != this) return false;
    if (!replacement || replacement == old) return replacement == old;
    if (isDescendantOf(replacement.get())) return false;
    replacement->removeFromSuperview();
    auto it = std::find(subviews_.begin(), subviews_.end(), old);
    size_t index = it - subviews_.begin();
    old->removeFromSuperview();
    insertSubview(replacement, std::min(index, subviews_.size()));
    return true;
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v == ancestor) return true;
    return false;
}

void View::setWindowRecursive(const std::shared_ptr<Window>& window) {
    window_ = window;
    // A view entering a window may have stale cursor rects from the previous one.
    cursorRects_.clear();
    for (auto& s : subviews_) s->setWindowRecursive(window);
    viewDidMoveToWindow();
    if (window) updateTrackingAreas();
}

void View::viewWillMoveToSuperview(View*) {}
void View::viewDidMoveToSuperview() {}
void View::viewWillMoveToWindow(Window*) {}
void View::viewDidMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}

// ---- hiding

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v->hidden_) return true;
    return false;
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    bool was = isHiddenOrHasHiddenAncestor();
    hidden_ = hidden;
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
    setNeedsDisplayInRect(bounds());
}

void View::setNeedsDisplayInRect(const Rect& rect) {
    Rect r = rect.intersection(bounds());
    if (r.isEmpty()) return;
    needsDisplay_ = true;
    auto w = window();
    if (!w || isHiddenOrHasHiddenAncestor()) return;
    Rect visible = visibleRect().intersection(r);
    if (visible.isEmpty()) return;
    w->invalidateRect(convertRectToView(visible, nullptr));
}

void View::drawRect(const Rect&) {}

bool View::needsToDrawRect(const Rect& rect) const {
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
    Point local = p - offsetInSuperview();
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        std::shared_ptr<View> child = *it;
        if (auto hit = child->hitTest(local)) return hit;
    }
    return sharedView();
}

namespace {
// The offset from a view's coordinates to its root's (the window's for a content view).
Point offsetToRoot(const View* v) {
    Point o;
    for (; v; v = v->superview().get()) o = o + (v->frame().origin - v->bounds().origin);
    return o;
}
}  // namespace

Point View::convertPointToView(const Point& p, const View* to) const {
    Point root = p + offsetToRoot(this);
    return to ? root - offsetToRoot(to) : root;
}

Point View::convertPointFromView(const Point& p, const View* from) const {
    Point root = from ? p + offsetToRoot(from) : p;
    return root - offsetToRoot(this);
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
    return {convertPointToView(r.origin, to), r.size};
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
    return {convertPointFromView(r.origin, from), r.size};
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

Rect View::visibleRect() const {
    if (!window()) return {};
    Rect r = bounds();
    Point offset;
    for (const View* v = this; v; v = v->superview().get()) {
        Point step = v->frame_.origin - v->boundsOrigin_;
        r = r.offsetBy(step.x, step.y);
        offset = offset + step;
        auto s = v->superview();
        if (s) r = r.intersection(s->bounds());
        else r = r.intersection(Rect({0, 0}, v->frame_.size).offsetBy(v->frame_.x(), v->frame_.y()));
        if (r.isEmpty()) return {};
    }
    return r.offsetBy(-offset.x, -offset.y);
}

// ---- tracking areas and cursor rects

void View::addTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    if (!area || std::find(trackingAreas_.begin(), trackingAreas_.end(), area) != trackingAreas_.end()) return;
    trackingAreas_.push_back(area);
    if (auto w = window()) w->viewGeometryChanged();
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    std::erase(trackingAreas_, area);
}

void View::addCursorRect(const Rect& rect, Cursor cursor) {
    if (!rect.isEmpty()) cursorRects_.push_back({rect, cursor});
}

void View::removeCursorRect(const Rect& rect, Cursor cursor) {
    std::erase_if(cursorRects_, [&](const CursorRect& c) { return c.rect == rect && c.cursor == cursor; });
}

void View::discardCursorRects() { cursorRects_.clear(); }

std::shared_ptr<Responder> View::nextResponder() const {
    if (auto explicitNext = Responder::nextResponder()) return explicitNext;
    if (auto s = superview()) return s;
    if (auto w = window()) return w;
    return nullptr;
}

}  // namespace platform
