#pragma once

#include "platform/ui/ClipView.h"
#include "platform/ui/Scroller.h"

namespace platform {

// A view that shows a document view through a clip view, with scrollers (16 pt, hidden when not needed
// if autohidesScrollers) and a slot for a vertical ruler on the left. Wheel events scroll it: precise
// deltas in points, others in lines of verticalLineScroll points. The parts are made on first use, so
// make the scroll view through make_shared.
class ScrollView : public View {
public:
    using View::View;

    std::shared_ptr<ClipView> contentView();
    std::shared_ptr<View> documentView() { return contentView()->documentView(); }
    void setDocumentView(const std::shared_ptr<View>& document);
    Size contentSize() { return contentView()->frame().size; }
    Rect documentVisibleRect() { return contentView()->documentVisibleRect(); }

    bool hasVerticalScroller() const { return hasVertical_; }
    void setHasVerticalScroller(bool on);
    bool hasHorizontalScroller() const { return hasHorizontal_; }
    void setHasHorizontalScroller(bool on);
    bool autohidesScrollers() const { return autohides_; }
    void setAutohidesScrollers(bool on);
    std::shared_ptr<Scroller> verticalScroller();
    std::shared_ptr<Scroller> horizontalScroller();

    // Points per wheel line, and the context kept when paging.
    double verticalLineScroll() const { return lineScroll_.height; }
    void setVerticalLineScroll(double v) { lineScroll_.height = v; }
    double horizontalLineScroll() const { return lineScroll_.width; }
    void setHorizontalLineScroll(double v) { lineScroll_.width = v; }
    double verticalPageScroll() const { return pageContext_; }
    void setVerticalPageScroll(double v) { pageContext_ = v; }
    void pageDown();
    void pageUp();

    // The ruler slot: a view drawn left of the clip view, as wide as its frame, while rulers are visible.
    std::shared_ptr<View> verticalRulerView() const { return ruler_; }
    void setVerticalRulerView(const std::shared_ptr<View>& ruler);
    bool hasVerticalRuler() const { return hasRuler_; }
    void setHasVerticalRuler(bool on);
    bool rulersVisible() const { return rulersVisible_; }
    void setRulersVisible(bool on);

    bool drawsBackground() { return contentView()->drawsBackground(); }
    void setDrawsBackground(bool on) { contentView()->setDrawsBackground(on); }
    void setBackgroundColor(const Color& c) { contentView()->setBackgroundColor(c); }

    // Lays out the clip view, scrollers and ruler.
    void tile();
    // Brings the scrollers and ruler in line with the clip view's position.
    void reflectScrolledClipView(ClipView& clip);

    void scrollWheel(const Event& e) override;
    void resizeSubviewsWithOldSize(const Size& oldSize) override;

private:
    void build();
    void scrollerMoved(Scroller& scroller);

    std::shared_ptr<ClipView> clip_;
    std::shared_ptr<Scroller> vertical_, horizontal_;
    std::shared_ptr<View> ruler_;
    bool hasVertical_ = false, hasHorizontal_ = false, autohides_ = false;
    bool hasRuler_ = false, rulersVisible_ = false;
    Size lineScroll_{10, 10};
    double pageContext_ = 10;
    bool tiling_ = false;
};

}  // namespace platform
