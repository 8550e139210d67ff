#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace platform {

class ScrollView;

// The view of a scroll view that shows part of its document view: scrolling moves the clip view's
// bounds origin over the document, kept within the document's frame.
class ClipView : public View {
public:
    using View::View;
    ~ClipView() override;

    std::shared_ptr<View> documentView() const { return document_.lock(); }
    void setDocumentView(const std::shared_ptr<View>& document);

    // The document's frame, at least as large as the clip view.
    Rect documentRect() const;
    // The part of the document shown, in the document's coordinates.
    Rect documentVisibleRect() const;
    // The nearest origin that keeps the bounds inside the document.
    Point constrainBoundsOrigin(const Point& proposed) const;
    // Moves the bounds origin (constrained) and tells the enclosing scroll view.
    void scrollToPoint(const Point& point);

    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& c);

    void drawRect(const Rect& dirty) override;
    void setFrame(const Rect& frame) override;
    using View::setFrame;

private:
    friend class ScrollView;
    void documentFrameChanged();
    void tellScrollView();

    std::weak_ptr<View> document_;
    int frameToken_ = 0;
    bool drawsBackground_ = true;
    Color background_ = Color::whiteColor();
};

}  // namespace platform
