#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/layout/LayoutConstraint.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/OrderingMode.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/ViewAnimator.h"

namespace platform {

class Window;
class Menu;
class LayoutEngine;
class Layer;
class ScrollView;
class Bitmap;
class GraphicsContext;

// How a view's frame follows its superview's size changes (flipped: "min Y" is the top margin).
enum AutoresizingMask : unsigned {
    kViewNotSizable = 0,
    kViewMinXMargin = 1,
    kViewWidthSizable = 2,
    kViewMaxXMargin = 4,
    kViewMinYMargin = 8,
    kViewHeightSizable = 16,
    kViewMaxYMargin = 32,
};

// A rectangle of a window that draws and takes events. Views form a tree: a view owns its subviews
// (drawn in order, later ones on top) and refers weakly to its superview and window. Coordinates are
// flipped (origin top left) unless isFlipped answers false; then y grows upwards and the frame origin
// is the bottom left corner in the superview. Events a view does not handle go to its superview, then
// to the window.
class View : public Responder {
    HX_OBJECT(Responder)

    View();
    explicit View(const Rect& frame);
    ~View() override;

    std::string description() const override;

    // Geometry.
    const Rect& frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    void setFrameOrigin(const Point& origin) { setFrame({origin, frame_.size}); }
    void setFrameSize(const Size& size) { setFrame({frame_.origin, size}); }
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    // Scrolls the content: the bounds origin is the point shown at the top left.
    void setBoundsOrigin(const Point& origin);
    virtual bool isFlipped() const { return true; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { changeProperty("autoresizingMask", autoresizingMask_, mask); }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { changeProperty("autoresizesSubviews", autoresizesSubviews_, on); }
    // Called after this view's size changed; applies the subviews' autoresizing masks.
    virtual void resizeSubviewsWithOldSize(const Size& oldSize);

    // Frame-change notices, sent after every frame change while posting is on (the default).
    using FrameObserver = std::function<void(View&)>;
    int addFrameChangeObserver(FrameObserver observer);
    void removeFrameChangeObserver(int token);
    bool postsFrameChangedNotifications() const { return postsFrameChanges_; }
    void setPostsFrameChangedNotifications(bool on) { postsFrameChanges_ = on; }

    // The tree.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    // The superview while it lives, without taking a reference (for walks up the tree).
    View* superviewPointer() const { return superview_.expired() ? nullptr : superviewPointer_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    // The window while it lives, without taking a reference (asked on every frame change).
    Window* windowPointer() const { return window_.expired() ? nullptr : windowPointer_; }
    void addSubview(const std::shared_ptr<View>& view);
    // Adds above or below `relativeTo` (a subview); above or below all when it is null or no subview.
    void addSubview(const std::shared_ptr<View>& view, WindowOrderingMode place, const View* relativeTo);
    virtual void removeFromSuperview();
    // Puts `replacement` where `old` was; false when `old` is not a subview.
    bool replaceSubview(const std::shared_ptr<View>& old, const std::shared_ptr<View>& replacement);
    bool isDescendantOf(const View* ancestor) const;
    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }

    virtual void viewWillMoveToSuperview(View* newSuperview);
    virtual void viewDidMoveToSuperview();
    virtual void viewWillMoveToWindow(Window* newWindow);
    virtual void viewDidMoveToWindow();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);

    // Hiding. A hidden view and everything below it neither draws nor takes events. viewDidHide and
    // viewDidUnhide go to every view whose effective visibility changed (itself and the descendants
    // that are not hidden on their own), parents first.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    virtual void viewDidHide();
    virtual void viewDidUnhide();

    // Drawing. Marking a rect dirty schedules a display pass on the run loop; the pass calls drawRect
    // on every visible view that intersects the dirty rects, clipped to them, with the union of its
    // dirty area. Draw into GraphicsContext::current().
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needs);
    void setNeedsDisplayInRect(const Rect& rect);
    virtual void drawRect(const Rect& dirtyRect);
    // A part of the bounds, in whole pixels, every pixel of which the coming drawRect writes opaquely
    // whatever was there; the window leaves its background out under it. Empty unless a view says so.
    virtual Rect opaqueRect() { return {}; }
    // The largest whole-pixel part of the bounds this view and its subviews are sure to paint opaquely
    // (a backing layer's opaque ground, an opaqueRect, a subview's cover); empty when hidden or none.
    Rect opaqueCover();
    // Inside drawRect: fills `rect` but where a shown subview will paint opaquely over the fill (it
    // would be written over in the same display). The same pixels as filling `rect` whole.
    void fillUnderSubviews(GraphicsContext& ctx, const Rect& rect);
    // Inside drawRect: whether any of the rects being redrawn meets `rect` (view coordinates).
    bool needsToDrawRect(const Rect& rect) const;
    // A view that draws nothing of its own (an edge that only takes presses): a display pass sets up
    // no drawing for it, its subviews are drawn as ever. Set by classes whose drawRect is View's.
    bool drawsNothing() const { return drawsNothing_; }
    void setDrawsNothing(bool on) { drawsNothing_ = on; }
    // Draws the window's pending dirty rects now.
    void displayIfNeeded();
    void display();

    // Hit testing: the deepest visible view under a point in the superview's coordinates.
    virtual std::shared_ptr<View> hitTest(const Point& pointInSuperview);
    bool mouseInRect(const Point& pointInView, const Rect& rect) const { return rect.contains(pointInView); }

    // This view's coordinates to its superview's (the window's for a root view, which is flipped): a
    // translation by the frame origin less the bounds origin, and a flip within the frame when this
    // view's isFlipped differs from its superview's.
    AffineTransform transformToSuperview() const;
    AffineTransform transformToWindow() const;

    // Conversion between views of one window; a null view stands for the window.
    Point convertPointToView(const Point& p, const View* to) const;
    Point convertPointFromView(const Point& p, const View* from) const;
    Rect convertRectToView(const Rect& r, const View* to) const;
    Rect convertRectFromView(const Rect& r, const View* from) const;
    Point convertPointToScreen(const Point& p) const;
    Point convertPointFromScreen(const Point& p) const;
    // The part of the bounds not clipped by ancestors; empty outside a window.
    Rect visibleRect() const;
    // Device pixels per point of the view's window (1 outside one).
    double backingScale() const;

    // Scrolling, through the enclosing clip views: the nearest enclosing scroll view; scrolls so the rect
    // (view coordinates) shows, moving as little as possible (true when something moved); scrolls so
    // the point is at the top left.
    std::shared_ptr<ScrollView> enclosingScrollView() const;
    bool scrollRectToVisible(const Rect& rect);
    void scrollPoint(const Point& point);

    // While the user drags the window's size: views may draw cheaply and catch up at the end.
    bool inLiveResize() const;
    virtual void viewWillStartLiveResize() {}
    virtual void viewDidEndLiveResize() {}
    // The window's backing scale factor changed: pictures a view keeps of itself are at the old density.
    virtual void viewDidChangeBackingProperties() {}
    // The same, to the view and every view under it.
    void backingPropertiesChanged();

    // Renders the view and its subviews, as the window draws them, into a bitmap of the rect's size
    // (view coordinates) at the window's density: graph caches, drag images. Works outside a window too.
    std::unique_ptr<Bitmap> bitmapImageRepForCachingDisplayInRect(const Rect& rect);
    // The same into a bitmap of the caller's, a pixel a point.
    void cacheDisplayInRect(const Rect& rect, Bitmap& bitmap);
    // The same into any context (a PDF page for printing, a recording in tests), with the rect's corner
    // at the context's origin.
    void displayRectIgnoringOpacity(const Rect& rect, GraphicsContext& ctx);

    // Tracking areas.
    void addTrackingArea(const std::shared_ptr<TrackingArea>& area);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    std::span<const std::shared_ptr<TrackingArea>> trackingAreas() const {
        if (!moreAreas_.empty()) return moreAreas_;
        return {&oneArea_, oneArea_ ? 1u : 0u};
    }
    // Called when the view's geometry or window changed; views rebuild their areas here.
    virtual void updateTrackingAreas() {}

    // Cursor rects, rebuilt by the window through resetCursorRects when they were invalidated.
    virtual void resetCursorRects() {}
    void addCursorRect(const Rect& rect, Cursor cursor);
    void removeCursorRect(const Rect& rect, Cursor cursor);
    void discardCursorRects();
    struct CursorRect {
        Rect rect;
        Cursor cursor;
    };
    const std::vector<CursorRect>& cursorRects() const { return cursorRects_; }

    // Layers. A view that wants a layer draws through a backing layer (background, border, corner
    // radius, opacity, sublayers, transitions); the layer's frame follows the view's.
    bool wantsLayer() const { return wantsLayer_; }
    void setWantsLayer(bool on);
    // The backing layer, or null when the view does not want one.
    std::shared_ptr<Layer> layer() const { return layer_; }
    virtual std::shared_ptr<Layer> makeBackingLayer();
    // Opacity of the view and its subviews (through the backing layer, made on demand).
    double alphaValue() const;
    void setAlphaValue(double alpha);
    // Animated changes (view->animator().setFrame(...)).
    ViewAnimator animator() { return ViewAnimator(sharedView()); }

    // Layout constraints. A view holds the constraints it was given (by convention those between its
    // subviews, or between them and itself); the tree's root keeps the solver. Views that translate
    // their autoresizing mask (the default) keep their frames and autoresizing; switching it off hands
    // the frame to the constraints.
    const LayoutConstraints& constraints() const { return constraints_; }
    void addConstraint(const std::shared_ptr<LayoutConstraint>& c);
    void addConstraints(const LayoutConstraints& list);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& c);
    void removeConstraints(const LayoutConstraints& list);
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on);
    // The natural size of the content (kViewNoIntrinsicMetric on an axis without one).
    virtual Size intrinsicContentSize() const { return {kViewNoIntrinsicMetric, kViewNoIntrinsicMetric}; }
    void invalidateIntrinsicContentSize();
    LayoutPriority contentHuggingPriority(LayoutOrientation o) const { return hugging_[static_cast<int>(o)]; }
    void setContentHuggingPriority(LayoutPriority p, LayoutOrientation o);
    LayoutPriority contentCompressionResistancePriority(LayoutOrientation o) const {
        return compression_[static_cast<int>(o)];
    }
    void setContentCompressionResistancePriority(LayoutPriority p, LayoutOrientation o);

    // Layout passes. A view that needs layout is laid out before the window's next display: the
    // constraints are updated (updateConstraints of the views that asked), solved, the frames set,
    // and layout() runs on every view that needed it, parents first.
    bool needsLayout() const { return needsLayout_; }
    void setNeedsLayout(bool needs);
    virtual void layout() {}
    void layoutSubtreeIfNeeded();
    bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
    void setNeedsUpdateConstraints(bool needs);
    virtual void updateConstraints() {}
    // After a layout pass: whether the constraints leave this view's frame open to more than one answer.
    bool hasAmbiguousLayout() const;
    // The root's engine, made on first use (internal, for the layout code and tests).
    LayoutEngine* layoutEngine(bool create = false);
    // Internal: a held constraint's constant or priority changed.
    void constraintDidChange(LayoutConstraint& c);
    // Internal, for the layout engine: lets go of a held constraint whose item is gone, which is in no
    // system, so no one is told.
    void dropGoneConstraint(const LayoutConstraint& c);

    // Identity: a tag (-1 for views that have none; controls keep theirs) and an identifier.
    virtual long tag() const { return -1; }
    // This view or the first descendant, depth first, whose tag is `tag`.
    std::shared_ptr<View> viewWithTag(long tag);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { changeProperty("identifier", identifier_, std::move(id)); }

    // Key equivalents: a view that answers the key (a default button's Return) acts and returns true;
    // by default the subviews are asked, front to back.
    virtual bool performKeyEquivalent(const Event& event);

    // Drag and drop inside the process. A view that takes drops implements DraggingDestination and
    // registers the pasteboard types it accepts; a drag starts from a mouse handler.
    void registerForDraggedTypes(std::vector<std::string> types) { draggedTypes_ = std::move(types); }
    void unregisterDraggedTypes() { draggedTypes_.clear(); }
    const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
    std::shared_ptr<DraggingSession> beginDraggingSession(std::vector<DraggingItem> items, const Event& event,
                                                          const std::shared_ptr<DraggingSource>& source);

    // The context menu: what a right click on the view may show (null: none).
    std::shared_ptr<Menu> menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }

    // The one way a declared attribute's setter stores a field of the view, for declarations made
    // outside the class: compares, tells observers, redraws and calls propertyDidChange (where
    // subclasses react). False when the value did not change.
    template <class T, class U>
    bool setAttribute(std::string_view key, T& field, U&& value) {
        return changeProperty(key, field, std::forward<U>(value));
    }

    // Events.
    std::shared_ptr<Responder> nextResponder() const override;
    // Whether a click that activates the window also acts on the view.
    virtual bool acceptsFirstMouse(const Event* event) {
        (void)event;
        return false;
    }
    // Whether dragging here moves the window (a title bar's free part): under a window manager the
    // drag is handed to it, which moves the window as it moves every other.
    virtual bool mouseDownCanMoveWindow() const { return false; }
    // The window edges dragging here resizes (WindowResizeEdge's bits), none for most views.
    virtual unsigned windowResizeEdges() const { return 0; }

  protected:
    friend class Window;
    // A declared property changed through changeProperty: the view shows it.
    void propertyDidChange(std::string_view key) override;

  private:
    void setWindowRecursive(const std::shared_ptr<Window>& window);
    void notifyHiddenChange(bool hidden, bool self);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void geometryChanged();
    View* rootView();
    void treeChanged(View* oldRoot);
    void layoutPass();

    Rect frame_;
    Point boundsOrigin_;
    std::weak_ptr<View> superview_;
    // Set and cleared with superview_; only read while that one has not expired.
    View* superviewPointer_ = nullptr;
    std::weak_ptr<Window> window_;
    Window* windowPointer_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    // Mostly one area (a widget's own) held in place, which costs no list; with more, all of them are
    // in the list and the slot is empty.
    std::shared_ptr<TrackingArea> oneArea_;
    std::vector<std::shared_ptr<TrackingArea>> moreAreas_;
    std::vector<CursorRect> cursorRects_;
    std::vector<std::pair<int, FrameObserver>> frameObservers_;
    int nextObserverToken_ = 1;
    unsigned autoresizingMask_ = kViewNotSizable;
    bool autoresizesSubviews_ = true;
    bool postsFrameChanges_ = true;
    bool hidden_ = false;
    bool needsDisplay_ = false;
    bool drawsNothing_ = false;
    bool needsLayout_ = false;
    bool subtreeNeedsLayout_ = false;
    bool needsUpdateConstraints_ = false;
    bool translatesMask_ = true;
    LayoutPriority hugging_[2] = {kLayoutPriorityDefaultLow, kLayoutPriorityDefaultLow};
    LayoutPriority compression_[2] = {kLayoutPriorityDefaultHigh, kLayoutPriorityDefaultHigh};
    LayoutConstraints constraints_;
    std::unique_ptr<LayoutEngine> engine_;
    std::vector<std::string> draggedTypes_;
    bool wantsLayer_ = false;
    std::shared_ptr<Layer> layer_;
    std::shared_ptr<Menu> menu_;
    std::string identifier_;
};

// Takes `cover` out of `parts`: each part it meets leaves the strips around it.
void cutOut(std::vector<Rect>& parts, const Rect& cover);

}  // namespace platform
