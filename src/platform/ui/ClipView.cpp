/*
 * Scrolls a document view by moving this view's bounds origin. Every new origin is first limited
 * to the document's area, whether it comes from a scroll request, a resize of this view or a
 * change of the document's frame. Scrolls and document changes are then passed to the scroll view
 * above, if the direct parent is one. The helpers at the end walk up the view tree to find the
 * clip views to move.
 */
#include "platform/ui/ClipView.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ScrollView.h"

namespace platform {

ClipView::~ClipView() {
    // The observer captures this object, so it must not outlive it in a document that is still
    // alive.
    if (auto d = document_.lock()) d->removeFrameChangeObserver(frameToken_);
}

void ClipView::setDocumentView(const std::shared_ptr<View>& document) {
    if (auto old = document_.lock()) {
        // Setting the same document again keeps the scroll position.
        if (old == document) return;
        old->removeFrameChangeObserver(frameToken_);
        old->removeFromSuperview();
    }
    document_ = document;
    frameToken_ = 0;
    if (document) {
        addSubview(document);
        frameToken_ = document->addFrameChangeObserver([this](View&) { documentFrameChanged(); });
    }
    setBoundsOrigin(constrainBoundsOrigin({0, 0}));
    tellScrollView();
}

Rect ClipView::documentRect() const {
    auto d = documentView();
    if (!d) return bounds();
    Rect r = d->frame();
    // The area is at least as large as the clip view, so a small document leaves no room to
    // scroll.
    r.size.width = std::max(r.width(), frame().width());
    r.size.height = std::max(r.height(), frame().height());
    return r;
}

Rect ClipView::documentVisibleRect() const {
    auto d = documentView();
    if (!d) return {};
    // The intersection cuts off the empty space beside a document smaller than the clip view.
    return convertRectToView(bounds(), d.get()).intersection(d->bounds());
}

Point ClipView::constrainBoundsOrigin(const Point& p) const {
    Rect doc = documentRect();
    // A document 500 wide in a view 200 wide allows 0 to 300. The inner max keeps the upper limit
    // from falling below the lower one, which std::clamp requires.
    double x = std::clamp(p.x, doc.minX(), std::max(doc.minX(), doc.maxX() - frame().width()));
    double y = std::clamp(p.y, doc.minY(), std::max(doc.minY(), doc.maxY() - frame().height()));
    return {x, y};
}

void ClipView::scrollToPoint(const Point& point) {
    Point p = constrainBoundsOrigin(point);
    if (p == bounds().origin) return;
    setBoundsOrigin(p);
    tellScrollView();
}

void ClipView::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay(true);
}

void ClipView::setBackgroundColor(const Color& c) {
    background_ = c;
    setNeedsDisplay(true);
}

void ClipView::drawRect(const Rect& dirty) {
    if (!drawsBackground_) return;
    GraphicsContext& ctx = *GraphicsContext::current();
    ctx.setFillColor(background_);
    ctx.fillRect(dirty);
}

void ClipView::setFrame(const Rect& frame) {
    // The base call comes first because the limits depend on the new size.
    View::setFrame(frame);
    Point p = constrainBoundsOrigin(bounds().origin);
    if (!(p == bounds().origin)) setBoundsOrigin(p);
}

void ClipView::documentFrameChanged() {
    Point p = constrainBoundsOrigin(bounds().origin);
    if (!(p == bounds().origin)) setBoundsOrigin(p);
    // The parent lays itself out again before it is told of the scroll position.
    if (auto s = std::dynamic_pointer_cast<ScrollView>(superview())) s->tile();
    tellScrollView();
}

void ClipView::tellScrollView() {
    if (auto s = std::dynamic_pointer_cast<ScrollView>(superview())) s->reflectScrolledClipView(*this);
}

// ---- View's scrolling helpers live here, next to the clip view they act on.

std::shared_ptr<ScrollView> View::enclosingScrollView() const {
    // The search starts at the parent, so a scroll view asking gets an outer one, not itself.
    for (auto v = superview(); v; v = v->superview())
        if (auto s = std::dynamic_pointer_cast<ScrollView>(v)) return s;
    return nullptr;
}

bool View::scrollRectToVisible(const Rect& rect) {
    bool scrolled = false;
    Rect r = rect;
    const View* from = this;
    for (auto v = superview(); v; v = v->superview()) {
        auto clip = std::dynamic_pointer_cast<ClipView>(v);
        if (!clip) continue;
        Rect inClip = clip->convertRectFromView(r, from);
        Rect b = clip->bounds();
        Point origin = b.origin;
        // Move as little as possible; a rect larger than the view shows its top left.
        if (inClip.maxX() > b.maxX()) origin.x = inClip.maxX() - b.width();
        // With 0 to 100 in view, a rect from 130 to 150 moves the origin to 50. One from 130 to
        // 280 first gives 180, and the minimum test then brings it back to 130.
        if (inClip.minX() < origin.x) origin.x = inClip.minX();
        if (inClip.maxY() > b.maxY()) origin.y = inClip.maxY() - b.height();
        if (inClip.minY() < origin.y) origin.y = inClip.minY();
        Point before = b.origin;
        clip->scrollToPoint(origin);
        // Compared after the call, because the limits may have held the origin where it was.
        scrolled = scrolled || !(clip->bounds().origin == before);
        // The next clip view further out receives the rect in this one's coordinates, so nested
        // scroll areas each bring it into view.
        r = inClip;
        from = clip.get();
    }
    return scrolled;
}

void View::scrollPoint(const Point& point) {
    for (auto v = superview(); v; v = v->superview())
        if (auto clip = std::dynamic_pointer_cast<ClipView>(v)) {
            // Only the nearest clip view moves, and the point becomes its origin as far as the
            // limits allow.
            clip->scrollToPoint(clip->convertPointFromView(point, this));
            return;
        }
}

}  // namespace platform
