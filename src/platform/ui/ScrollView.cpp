/*
 * Lays out a clip view, scrollers and a ruler, and keeps the scrollers and the scroll position in
 * step. The parts are created when first needed, and setters that affect the layout end in tile(),
 * which places everything and then calls reflectScrolledClipView() to update the knobs. In the
 * other direction, scroller actions, paging and the wheel compute a new origin and hand it to the
 * clip view's scrollToPoint().
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Event.h"

namespace platform {

void ScrollView::build() {
    // Makes repeated calls harmless, so any method that needs the clip view can call build()
    // first.
    if (clip_) return;
    clip_ = std::make_shared<ClipView>(Rect({0, 0}, frame().size));
    addSubview(clip_);
    tile();
}

std::shared_ptr<ClipView> ScrollView::contentView() {
    build();
    return clip_;
}

void ScrollView::setDocumentView(const std::shared_ptr<View>& document) {
    contentView()->setDocumentView(document);
    tile();
}

std::shared_ptr<Scroller> ScrollView::verticalScroller() {
    if (!vertical_) {
        build();
        vertical_ = std::make_shared<Scroller>(Rect(0, 0, Scroller::scrollerWidth(), 100));
        vertical_->setAction([this](Scroller& s) { scrollerMoved(s); });
        vertical_->setHidden(!hasVertical_);
        addSubview(vertical_);
    }
    return vertical_;
}

std::shared_ptr<Scroller> ScrollView::horizontalScroller() {
    if (!horizontal_) {
        build();
        horizontal_ = std::make_shared<Scroller>(Rect(0, 0, 100, Scroller::scrollerWidth()));
        horizontal_->setAction([this](Scroller& s) { scrollerMoved(s); });
        horizontal_->setHidden(!hasHorizontal_);
        addSubview(horizontal_);
    }
    return horizontal_;
}

// Switching off keeps an existing scroller as a hidden subview, ready for later use.
void ScrollView::setHasVerticalScroller(bool on) {
    hasVertical_ = on;
    if (on) verticalScroller();
    tile();
}

void ScrollView::setHasHorizontalScroller(bool on) {
    hasHorizontal_ = on;
    if (on) horizontalScroller();
    tile();
}

void ScrollView::setAutohidesScrollers(bool on) {
    autohides_ = on;
    tile();
}

void ScrollView::setVerticalRulerView(const std::shared_ptr<View>& ruler) {
    if (ruler_) ruler_->removeFromSuperview();
    ruler_ = ruler;
    if (ruler_) {
        build();
        addSubview(ruler_);
    }
    tile();
}

void ScrollView::setHasVerticalRuler(bool on) {
    hasRuler_ = on;
    tile();
}

void ScrollView::setRulersVisible(bool on) {
    rulersVisible_ = on;
    tile();
}

void ScrollView::resizeSubviewsWithOldSize(const Size&) { tile(); }

void ScrollView::tile() {
    // tiling_ turns away a nested call made while the frames below are being set.
    if (!clip_ || tiling_) return;
    tiling_ = true;
    const double w = frame().width(), h = frame().height(), bar = Scroller::scrollerWidth();
    // The ruler takes up room only if it exists and both switches are on.
    bool showRuler = ruler_ && hasRuler_ && rulersVisible_;
    double rulerWidth = showRuler ? ruler_->frame().width() : 0;
    auto doc = clip_->documentView();
    Size docSize = doc ? doc->frame().size : Size{0, 0};
    // Whether each scroller shows depends on the room the other one leaves.
    bool v = hasVertical_, hz = hasHorizontal_;
    if (autohides_) {
        v = hz = false;
        // The second pass catches a bar that is needed only because of the other. With a bar of
        // 15, no ruler and a 200 by 100 view, a 210 by 95 document first needs just the horizontal
        // one; that leaves a height of 85, so the second pass adds the vertical one.
        for (int pass = 0; pass < 2; ++pass) {
            v = hasVertical_ && docSize.height > h - (hz ? bar : 0);
            hz = hasHorizontal_ && docSize.width > w - rulerWidth - (v ? bar : 0);
        }
    }
    double clipWidth = std::max(0.0, w - rulerWidth - (v ? bar : 0));
    double clipHeight = std::max(0.0, h - (hz ? bar : 0));
    if (ruler_) {
        ruler_->setHidden(!showRuler);
        if (showRuler) ruler_->setFrame(Rect(0, 0, rulerWidth, clipHeight));
    }
    clip_->setFrame(Rect(rulerWidth, 0, clipWidth, clipHeight));
    if (vertical_) {
        vertical_->setHidden(!v);
        // The vertical bar ends where the clip view does, which leaves the corner free when both
        // bars show.
        vertical_->setFrame(Rect(w - bar, 0, bar, clipHeight));
    }
    if (horizontal_) {
        horizontal_->setHidden(!hz);
        horizontal_->setFrame(Rect(0, h - bar, w - (v ? bar : 0), bar));
    }
    tiling_ = false;
    // The visible part may have changed size, so the knobs are worked out again.
    reflectScrolledClipView(*clip_);
}

void ScrollView::reflectScrolledClipView(ClipView& clip) {
    Rect doc = clip.documentRect();
    Rect b = clip.bounds();
    // For a document of 1000 with 250 visible at position 375, the knob covers 0.25 of the track
    // and its value is 375 / 750 = 0.5. A document that fits gets the value 0, which also avoids
    // dividing by zero.
    auto reflect = [](Scroller* s, double pos, double visible, double total) {
        if (!s) return;
        double room = total - visible;
        s->setKnobProportion(total > 0 ? visible / total : 1);
        s->setDoubleValue(room > 0 ? pos / room : 0);
    };
    reflect(vertical_.get(), b.y() - doc.y(), b.height(), doc.height());
    reflect(horizontal_.get(), b.x() - doc.x(), b.width(), doc.width());
    if (ruler_ && !ruler_->isHidden()) ruler_->setNeedsDisplay(true);
}

void ScrollView::scrollerMoved(Scroller& s) {
    auto clip = contentView();
    Rect doc = clip->documentRect();
    Point origin = clip->bounds().origin;
    bool vertical = &s == vertical_.get();
    double visible = vertical ? clip->bounds().height() : clip->bounds().width();
    // A page keeps pageContext_ of the old content in view, but moves by at least half the visible
    // length: with a context of 10, a view of 400 moves 390 and one of 12 moves 6.
    double page = std::max(visible - pageContext_, visible / 2);
    switch (s.hitPart()) {
        case ScrollerPart::kDecrementPage: (vertical ? origin.y : origin.x) -= page; break;
        case ScrollerPart::kIncrementPage: (vertical ? origin.y : origin.x) += page; break;
        case ScrollerPart::kKnob:
            // The reverse of the value set in reflectScrolledClipView(): 0.5 with 750 of hidden
            // length gives 375 past the document's start.
            if (vertical) origin.y = doc.y() + s.doubleValue() * (doc.height() - visible);
            else origin.x = doc.x() + s.doubleValue() * (doc.width() - visible);
            break;
        default: return;
    }
    clip->scrollToPoint(origin);
}

void ScrollView::pageDown() {
    auto clip = contentView();
    double h = clip->bounds().height();
    clip->scrollToPoint(clip->bounds().origin + Point{0, std::max(h - pageContext_, h / 2)});
}

void ScrollView::pageUp() {
    auto clip = contentView();
    double h = clip->bounds().height();
    clip->scrollToPoint(clip->bounds().origin - Point{0, std::max(h - pageContext_, h / 2)});
}

void ScrollView::scrollWheel(const Event& e) {
    auto clip = contentView();
    // Precise deltas are used as distances; plain wheel steps are multiplied by the line size
    // first.
    double dx = e.hasPreciseScrollingDeltas ? e.scrollingDeltaX : e.scrollingDeltaX * lineScroll_.width;
    double dy = e.hasPreciseScrollingDeltas ? e.scrollingDeltaY : e.scrollingDeltaY * lineScroll_.height;
    // Shift turns a plain wheel sideways, as on other desktops.
    if (!e.hasPreciseScrollingDeltas && e.hasModifier(kModifierShift) && dx == 0) std::swap(dx, dy);
    Point before = clip->bounds().origin;
    // Deltas are subtracted, so a positive one moves towards the document's start: from 100, three
    // steps of 10 lead to 70.
    clip->scrollToPoint({before.x - dx, before.y - dy});
    // Nothing left to scroll here: an enclosing scroller may take it.
    if (clip->bounds().origin == before && (dx != 0 || dy != 0)) View::scrollWheel(e);
}

}  // namespace platform
