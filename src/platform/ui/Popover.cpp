/*
 * Shows a content view in a borderless panel drawn as a bubble whose arrow points at a rect of
 * another view. showRelativeToRect converts that rect to screen coordinates, picks a side and has
 * layOut place the panel; a first show also installs an event monitor and a notification observer.
 * Those two close through performClose, which asks the delegate before calling close. Both close
 * and the destructor end in uninstall, which undoes the showing but keeps the panel for next time.
 */
#include "platform/ui/Popover.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

// The bubble: a rounded rect with an arrow on one side pointing at `tip` (view coordinates).
class PopoverFrameView : public View {
public:
    using View::View;
    // The side of the anchor the bubble opens on, so the arrow sits on the bubble's opposite side:
    // for kMaxY it is at the bubble's min Y.
    RectEdge edge = RectEdge::kMaxY;
    Point tip;

    // What remains after the arrow's strip is cut off. A 200 by 110 view with kMaxY gives a body
    // at y 10, 100 high.
    Rect bodyRect() const {
        Rect b = bounds();
        double a = Popover::kArrowLength;
        switch (edge) {
            case RectEdge::kMaxY: return Rect(b.x(), b.y() + a, b.width(), b.height() - a);
            case RectEdge::kMinY: return Rect(b.x(), b.y(), b.width(), b.height() - a);
            case RectEdge::kMaxX: return Rect(b.x() + a, b.y(), b.width() - a, b.height());
            case RectEdge::kMinX: return Rect(b.x(), b.y(), b.width() - a, b.height());
        }
        return b;
    }

    // One outline, clockwise from the top left corner, with the arrow let into its side.
    BezierPath shape() const {
        // Half a unit in, so that the 1-wide stroke is not cut off at the view's bounds.
        Rect body = bodyRect().insetBy(0.5, 0.5);
        // The arrow's centre must stay r + half = 16 from each end of its side. On a side shorter
        // than 32 the upper limit would fall below the lower one, which std::clamp does not allow,
        // hence the inner max.
        double r = Popover::kCornerRadius, half = Popover::kArrowWidth / 2;
        double L = body.minX(), T = body.minY(), R = body.maxX(), B = body.maxY();
        bool vertical = edge == RectEdge::kMaxY || edge == RectEdge::kMinY;
        // Keep the arrow's base off the rounded corners.
        double along = vertical ? std::clamp(tip.x, L + r + half, std::max(L + r + half, R - r - half))
                                : std::clamp(tip.y, T + r + half, std::max(T + r + half, B - r - half));
        BezierPath p;
        p.moveTo({L + r, T});
        if (edge == RectEdge::kMaxY) {
            p.lineTo({along - half, T});
            p.lineTo(tip);
            p.lineTo({along + half, T});
        }
        p.arc({R - r, T + r}, r, 270, 360);
        if (edge == RectEdge::kMinX) {
            p.lineTo({R, along - half});
            p.lineTo(tip);
            p.lineTo({R, along + half});
        }
        p.arc({R - r, B - r}, r, 0, 90);
        // The outline runs towards smaller x here, and towards smaller y on the left side, so the
        // arrow's base is entered from its far end. Swapping the two points would make the outline
        // cross itself.
        if (edge == RectEdge::kMinY) {
            p.lineTo({along + half, B});
            p.lineTo(tip);
            p.lineTo({along - half, B});
        }
        p.arc({L + r, B - r}, r, 90, 180);
        if (edge == RectEdge::kMaxX) {
            p.lineTo({L, along + half});
            p.lineTo(tip);
            p.lineTo({L, along - half});
        }
        p.arc({L + r, T + r}, r, 180, 270);
        p.close();
        return p;
    }

    void drawRect(const Rect&) override {
        GraphicsContext& ctx = *GraphicsContext::current();
        BezierPath s = shape();
        ctx.setFillColor(Color::fromRGB255(250, 250, 250));
        ctx.fillPath(s);
        ctx.setStrokeColor(Color::fromRGB255(0, 0, 0, 60));
        ctx.setLineWidth(1);
        ctx.strokePath(s);
    }
};

RectEdge opposite(RectEdge e) {
    switch (e) {
        case RectEdge::kMinX: return RectEdge::kMaxX;
        case RectEdge::kMaxX: return RectEdge::kMinX;
        case RectEdge::kMinY: return RectEdge::kMaxY;
        case RectEdge::kMaxY: return RectEdge::kMinY;
    }
    return e;
}

// Falls back to the main screen when the point is on none, as when an anchor's corner lies past
// the screen edge.
Screen screenHolding(const Point& p) {
    for (const Screen& s : Screen::screens())
        if (s.frame.contains(p)) return s;
    return Screen::mainScreen();
}

}  // namespace

Popover::Popover() = default;

// No shared owner is left at this point, so close, which takes one, cannot be used. The delegate
// is not told.
Popover::~Popover() { uninstall(); }

void Popover::setContentView(const std::shared_ptr<View>& view) {
    content_ = view;
    // Clearing the view keeps the last size.
    if (content_) contentSize_ = content_->frame().size;
}

void Popover::setContentSize(const Size& size) {
    contentSize_ = size;
    if (content_) content_->setFrameSize(size);
}

void Popover::showRelativeToRect(const Rect& positioningRect, const std::shared_ptr<View>& view, RectEdge preferred) {
    auto anchorWindow = view ? view->window() : nullptr;
    if (!anchorWindow) return;
    // An empty rect stands for the view's whole bounds.
    Rect inWindow = view->convertRectToView(positioningRect.isEmpty() ? view->bounds() : positioningRect, nullptr);
    Rect anchor = anchorWindow->convertRectToScreen(inWindow);
    auto delegate = delegate_.lock();
    if (!shown_ && delegate) delegate->popoverWillShow(*this);

    // The side: the preferred one unless the screen lacks room for the bubble there.
    Screen screen = screenHolding(anchor.origin);
    Rect visible = screen.visibleFrame;
    double needH = contentSize_.height + kArrowLength, needW = contentSize_.width + kArrowLength;
    auto fits = [&](RectEdge e) {
        switch (e) {
            case RectEdge::kMaxY: return anchor.maxY() + needH <= visible.maxY();
            case RectEdge::kMinY: return anchor.minY() - needH >= visible.minY();
            case RectEdge::kMaxX: return anchor.maxX() + needW <= visible.maxX();
            case RectEdge::kMinX: return anchor.minX() - needW >= visible.minX();
        }
        return true;
    };
    // Flips only if that helps; when neither side has room the preferred one stays. With content
    // 100 high, an anchor ending at 700 and a screen ending at 800, kMaxY needs 810, so kMinY is
    // taken if it fits.
    edge_ = fits(preferred) || !fits(opposite(preferred)) ? preferred : opposite(preferred);

    // Made on the first show and reused later. Since it becomes key only if needed, a click on
    // plain content leaves the key window alone.
    if (!window_) {
        window_ = Panel::create(Rect(0, 0, 10, 10), kWindowStyleBorderless);
        window_->setBecomesKeyOnlyIfNeeded(true);
        window_->setBackgroundColor(Color::clearColor());
        window_->setLevel(kPopUpMenuWindowLevel);
    }
    // Comes before orderFront, so the panel appears already in place.
    layOut(anchor);
    anchorWindow->addChildWindow(window_);
    window_->orderFront();
    anchorWindow_ = anchorWindow;

    // Calling again while shown just moves the bubble; the monitor and observer are not installed
    // twice.
    if (!shown_) {
        shown_ = true;
        // The callbacks hold a weak reference, as a strong one would let them keep the popover
        // alive. shared_from_this also means the popover must be owned by a shared_ptr.
        std::weak_ptr<Popover> weak = std::static_pointer_cast<Popover>(shared_from_this());
        uint64_t mask = eventMaskFromType(EventType::kLeftMouseDown) | eventMaskFromType(EventType::kRightMouseDown) |
                        eventMaskFromType(EventType::kOtherMouseDown) | eventMaskFromType(EventType::kKeyDown);
        monitor_ = Application::shared().addLocalMonitorForEventsMatchingMask(mask, [weak](const Event& e) {
            auto self = weak.lock();
            if (!self || !self->shown_ || self->behavior_ == PopoverBehavior::kApplicationDefined) return std::optional<Event>(e);
            auto w = e.windowPtr();
            bool inside = w && w == self->window_;
            if (e.type == EventType::kKeyDown) {
                // Escape counts from the bubble or the window it points into. It is used up here
                // even if the delegate refuses to close.
                if (e.keyCode == kVK_Escape && (inside || w == self->anchorWindow_.lock())) {
                    self->performClose();
                    return std::optional<Event>();
                }
                return std::optional<Event>(e);
            }
            if (inside) return std::optional<Event>(e);
            // Application-defined popovers have already returned above, so a click in some third
            // window closes a transient popover and leaves a semi-transient one open.
            bool closes = self->behavior_ == PopoverBehavior::kTransient || w == self->anchorWindow_.lock();
            if (closes) self->performClose();
            return std::optional<Event>(e);  // the click still does what it does
        });
        resignToken_ = NotificationCenter::defaultCenter().addObserverForName(
            kApplicationDidResignActiveNotification, nullptr,
            [weak](const Notification&) {
                if (auto self = weak.lock(); self && self->behavior_ == PopoverBehavior::kTransient) self->performClose();
            },
            shared_from_this());
        if (delegate) delegate->popoverDidShow(*this);
    }
}

void Popover::layOut(const Rect& anchor) {
    const double a = kArrowLength;
    Size size = contentSize_;
    bool vertical = edge_ == RectEdge::kMaxY || edge_ == RectEdge::kMinY;
    Size frameSize = vertical ? Size{size.width, size.height + a} : Size{size.width + a, size.height};
    Point origin;
    switch (edge_) {
        // For an anchor at (300, 400) sized 80 by 20 and content 200 by 100, the tip is (340,
        // 420), the frame 200 by 110 and its origin (240, 420).
        case RectEdge::kMaxY:
            tip_ = {anchor.midX(), anchor.maxY()};
            origin = {tip_.x - frameSize.width / 2, tip_.y};
            break;
        case RectEdge::kMinY:
            tip_ = {anchor.midX(), anchor.minY()};
            origin = {tip_.x - frameSize.width / 2, tip_.y - frameSize.height};
            break;
        case RectEdge::kMaxX:
            tip_ = {anchor.maxX(), anchor.midY()};
            origin = {tip_.x, tip_.y - frameSize.height / 2};
            break;
        case RectEdge::kMinX:
            tip_ = {anchor.minX(), anchor.midY()};
            origin = {tip_.x - frameSize.width, tip_.y - frameSize.height / 2};
            break;
    }
    // Slide along the side to stay on the screen; the arrow keeps pointing at the anchor.
    Rect visible = screenHolding(anchor.origin).visibleFrame;
    // Only the axis along the side is adjusted, since moving the other would pull the arrow off
    // the anchor. A frame larger than the screen is pinned to the minimum edge.
    if (vertical) origin.x = std::clamp(origin.x, visible.minX(), std::max(visible.minX(), visible.maxX() - frameSize.width));
    else origin.y = std::clamp(origin.y, visible.minY(), std::max(visible.minY(), visible.maxY() - frameSize.height));
    origin = {std::round(origin.x), std::round(origin.y)};
    window_->setFrame(Rect(origin, frameSize));

    auto frameView = std::make_shared<PopoverFrameView>(Rect({0, 0}, frameSize));
    frameView->edge = edge_;
    // From screen to view coordinates, using the final origin, so sliding and rounding are made up
    // for. With the tip at x 60 and the frame slid from -40 to 0, the arrow is drawn at 60, not at
    // the middle, 100.
    frameView->tip = tip_ - origin;
    window_->setContentView(frameView);
    if (content_) {
        // Each layout builds a new frame view, so the content first leaves the previous one.
        content_->removeFromSuperview();
        Rect body = frameView->bodyRect();
        content_->setFrame(Rect(body.origin, size));
        frameView->addSubview(content_);
    }
}

void Popover::performClose() {
    if (!shown_) return;
    if (auto d = delegate_.lock(); d && !d->popoverShouldClose(*this)) return;
    close();
}

void Popover::close() {
    if (!shown_) return;
    auto keep = shared_from_this();  // a delegate may drop the last reference
    // Locked once, so the same delegate hears both calls even if it is replaced in between.
    auto d = delegate_.lock();
    if (d) d->popoverWillClose(*this);
    uninstall();
    if (d) d->popoverDidClose(*this);
}

void Popover::uninstall() {
    // Cleared first, so a close or performClose arriving during the teardown returns at once.
    shown_ = false;
    if (monitor_) Application::shared().removeMonitor(monitor_);
    monitor_ = 0;
    if (resignToken_) NotificationCenter::defaultCenter().removeObserver(resignToken_);
    resignToken_ = 0;
    // A popover that was never shown has no window, and its two tokens are 0, so the destructor
    // can call this in that state as well.
    if (window_) {
        if (auto parent = window_->parentWindow()) parent->removeChildWindow(window_);
        // Frees the content view from the bubble, so the caller can place it elsewhere.
        if (content_) content_->removeFromSuperview();
        window_->orderOut();
    }
}

}  // namespace platform
