// A top-level window: its frame and backing bitmap (at the screen's density), ordering, responders,
// events routed to its views, and the display passes that draw them.
// Sections: class table, creation, backing and frame; ordering; child windows; responders; events;
// cursor rects; display (the pass, the opaque cover, drawing a view, animated frames).
#include "platform/ui/Window.h"

#include "platform/ui/Pasteboard.h"
#include "platform/object/ClassBuilder.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/AnimationDriver.h"
#include "platform/layer/Layer.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/layout/LayoutEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowBackend.h"

namespace platform {

HX_CLASS(Window) {
    c.factory([]() -> std::shared_ptr<Object> { return Window::create({0, 0, 480, 320}); });
    c.declare({
        property("title", &Window::title, &Window::setTitle),
        property("frame", &Window::frame, [](Window& w, const Rect& r) { w.setFrame(r); }),
        property("backgroundColor", &Window::backgroundColor, &Window::setBackgroundColor),
        property("level", &Window::level, &Window::setLevel),
        property("contentView", &Window::contentView, &Window::setContentView),
        property("acceptsMouseMovedEvents", &Window::acceptsMouseMovedEvents,
                 &Window::setAcceptsMouseMovedEvents),
        property("worksWhenModal", &Window::worksWhenModal, &Window::setWorksWhenModal),
        property("minSize", &Window::minSize, &Window::setMinSize),
        property("maxSize", &Window::maxSize, &Window::setMaxSize),
        property("hidesOnDeactivate", &Window::hidesOnDeactivate, &Window::setHidesOnDeactivate),
        readonly("visible", &Window::isVisible),
        readonly("keyWindow", &Window::isKeyWindow),
        readonly("windowNumber", &Window::windowNumber),
        readonly("backingScaleFactor", &Window::backingScaleFactor),
        method("makeKeyAndOrderFront:", [](Window& w, const Value&) { w.makeKeyAndOrderFront(); }),
        method("orderOut:", [](Window& w, const Value&) { w.orderOut(); }),
        method("performClose:", [](Window& w, const Value&) { w.performClose(); }),
        method("close", &Window::close),
    });
}

namespace {
// Beyond this many separate dirty rects, one union rect is cheaper to draw than the bookkeeping.
constexpr size_t kMaxDirtyRects = 32;

unsigned buttonBit(EventType t) {
    switch (t) {
        case EventType::kLeftMouseDown:
        case EventType::kLeftMouseUp:
        case EventType::kLeftMouseDragged:
            return 1;
        case EventType::kRightMouseDown:
        case EventType::kRightMouseUp:
        case EventType::kRightMouseDragged:
            return 2;
        default:
            return 4;
    }
}
}  // namespace

std::shared_ptr<Window> Window::create(const Rect& contentRect, unsigned styleMask) {
    std::shared_ptr<Window> w(new Window(contentRect, styleMask));
    w->finishCreation();
    return w;
}

Window::Window(const Rect& contentRect, unsigned styleMask)
    : number_(Application::shared().nextWindowNumber()), styleMask_(styleMask), frame_(contentRect) {
    frame_.size.width = std::max(1.0, frame_.size.width);
    frame_.size.height = std::max(1.0, frame_.size.height);
}

void Window::finishCreation() {
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    Application::shared().addWindow(self);
    scale_ = std::max(0.25, Screen::screenForRect(frame_).backingScaleFactor);
    resizeBacking();
    setContentView(std::make_shared<View>(Rect({0, 0}, frame_.size)));
    native_ = Application::shared().backend().createWindow(*this);
}

Window::~Window() = default;

void Window::setTitle(const std::string& title) {
    if (changeProperty("title", title_, title) && native_) native_->setTitle(title);
}

void Window::setBackgroundColor(const Color& c) {
    if (changeProperty("backgroundColor", background_, c)) invalidateRect(Rect({0, 0}, frame_.size));
}

namespace {

// Pixels for a length in points, rounded up: a part of a pixel still shows (1e-9 spares a product like
// 0.1 * 30 its last bit).
int backingPixels(double points, double scale) { return static_cast<int>(std::ceil(points * scale - 1e-9)); }

}  // namespace

Rect Window::convertRectToBacking(const Rect& r) const {
    return Rect(r.x() * scale_, r.y() * scale_, r.width() * scale_, r.height() * scale_).integral();
}

Rect Window::convertRectFromBacking(const Rect& r) const {
    return {r.x() / scale_, r.y() / scale_, r.width() / scale_, r.height() / scale_};
}

void Window::updateBackingScaleFactor() {
    const double scale = Screen::screenForRect(frame_).backingScaleFactor;
    if (!(scale > 0) || scale == scale_) return;
    scale_ = scale;
    resizeBacking();
    if (contentView_) contentView_->backingPropertiesChanged();
}

void Window::resizeBacking() {
    const int w = backingPixels(frame_.width(), scale_), h = backingPixels(frame_.height(), scale_);
    if (backing_ && backing_->width() == w && backing_->height() == h) return;
    // The whole window is drawn again below, cleared first where its background lets through what
    // is under it: the old pixels need no clearing here.
    if (backing_)
        backing_->reshape(w, h, false);
    else
        backing_ = std::make_unique<Bitmap>(w, h);
    dirty_.clear();
    invalidateRect(Rect({0, 0}, frame_.size));
}

void Window::setFrame(const Rect& frame) {
    Rect f = frame;
    // The minimum wins over the maximum when they cross.
    f.size.width = std::max({1.0, minSize_.width, std::min(f.size.width, maxSize_.width)});
    f.size.height = std::max({1.0, minSize_.height, std::min(f.size.height, maxSize_.height)});
    const Rect old = frame_;
    if (!changeProperty("frame", frame_, f)) return;
    bool resized = !(f.size == old.size);
    bool moved = !(f.origin == old.origin);
    Point delta = f.origin - old.origin;
    if (native_) native_->setFrame(f);
    if (resized) resizeBacking();
    if (moved || resized) updateBackingScaleFactor();
    if (resized && contentView_) contentView_->setFrame(Rect({0, 0}, f.size));
    if (moved) {
        for (auto& c : childWindows()) c->setFrameOrigin(c->frame().origin + delta);
    }
    if (visible_ && (moved || resized)) invalidateTranslucentWindowsAbove(old.united(f));
    if (auto d = delegate()) {
        if (resized) d->windowDidResize(*this);
        if (moved) d->windowDidMove(*this);
    }
}

void Window::setFrameOrigin(const Point& origin) { setFrame({origin, frame_.size}); }

// A translucent window in front that draws the program's windows beneath it itself (no compositor)
// draws them again where this one was and is now: else it would keep a picture of this window at
// its old place (a dragged-out tab's title bar, twice, in the drop targets over it).
void Window::invalidateTranslucentWindowsAbove(const Rect& area) {
    for (const auto& w : Application::shared().orderedWindows()) {  // front first
        if (w.get() == this) break;
        if (!w->isVisible() || w->background_.alpha() >= 1 || !w->native_ || w->native_->blendsTranslucency()) continue;
        const Rect over = w->frame_.intersection(area);
        if (!over.isEmpty()) w->invalidateRect(w->convertRectFromScreen(over));
    }
}

void Window::nativeFrameChanged(const Rect& frame) {
    // The window system moved or resized us: take the new frame without echoing it back.
    auto native = std::move(native_);
    setFrame(frame);
    native_ = std::move(native);
}

Point Window::mouseLocationOutsideOfEventStream() const {
    return convertPointFromScreen(Application::shared().mouseLocation());
}

void Window::setContentView(const std::shared_ptr<View>& view) {
    if (view == contentView_ || !view) return;
    if (contentView_) {
        viewWillLeaveWindow(contentView_.get());
        contentView_->setWindowRecursive(nullptr);
    }
    view->View::removeFromSuperview();  // a move
    changeProperty("contentView", contentView_, view);
    view->frame_ = Rect({0, 0}, frame_.size);
    view->setWindowRecursive(std::static_pointer_cast<Window>(shared_from_this()));
    if (auto* engine = view->layoutEngine()) {
        engine->invalidateStructure();
        view->setNeedsLayout(true);
    }
    invalidateRect(Rect({0, 0}, frame_.size));
    viewGeometryChanged();
}

// ---- ordering

void Window::setLevel(int level) {
    if (changeProperty("level", level_, level) && visible_) Application::shared().orderWindow(this, true);
}

void Window::orderFront() {
    if (closed_) return;
    bool wasVisible = visible_;
    visible_ = true;
    Application::shared().orderWindow(this, true);
    if (native_) {
        if (!wasVisible) native_->show();
        native_->raise();
    }
    for (auto& c : childWindows()) c->orderFront();
    if (!wasVisible) invalidateRect(Rect({0, 0}, frame_.size));
}

void Window::orderBack() {
    if (closed_) return;
    visible_ = true;
    Application::shared().orderWindow(this, false);
    if (native_) native_->show();
}

void Window::orderOut() {
    if (!visible_) return;
    for (auto& c : childWindows()) c->orderOut();
    visible_ = false;
    if (native_) native_->hide();
    Application::shared().unorderWindow(this);
    if (isKeyWindow() || isMainWindow()) Application::shared().chooseNewKeyWindow(this);
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKeyWindow();
    if (canBecomeMainWindow()) makeMainWindow();
}

void Window::makeKeyWindow() {
    if (closed_ || !canBecomeKeyWindow()) return;
    Application::shared().setKeyWindow(this);
}

void Window::makeMainWindow() {
    if (closed_ || !canBecomeMainWindow()) return;
    Application::shared().setMainWindow(this);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }
bool Window::isMainWindow() const { return Application::shared().mainWindow().get() == this; }

bool Window::canBecomeKeyWindow() const { return (styleMask_ & kWindowStyleTitled) != 0; }
bool Window::canBecomeMainWindow() const {
    return (styleMask_ & kWindowStyleTitled) != 0 && (styleMask_ & kWindowStyleUtilityWindow) == 0;
}

void Window::becomeKeyWindow() {
    if (native_) native_->focus();
    if (auto d = delegate()) d->windowDidBecomeKey(*this);
}

void Window::resignKeyWindow() {
    if (auto d = delegate()) d->windowDidResignKey(*this);
}

void Window::becomeMainWindow() {
    if (auto d = delegate()) d->windowDidBecomeMain(*this);
}

void Window::resignMainWindow() {
    if (auto d = delegate()) d->windowDidResignMain(*this);
}

void Window::performClose() {
    if (auto d = delegate(); d && !d->windowShouldClose(*this)) return;
    close();
}

void Window::close() {
    if (closed_) return;
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    if (auto d = delegate()) d->windowWillClose(*this);
    for (auto& c : childWindows()) {
        removeChildWindow(c);
        c->orderOut();
    }
    if (auto p = parentWindow()) p->removeChildWindow(self);
    orderOut();
    closed_ = true;
    native_.reset();
    Application::shared().removeWindow(this);
}

// ---- child windows

void Window::addChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode mode) {
    if (!child || child.get() == this) return;
    for (auto p = parentWindow(); p; p = p->parentWindow())
        if (p == child) return;  // no cycles
    if (auto old = child->parentWindow()) old->removeChildWindow(child);
    child->parent_ = std::static_pointer_cast<Window>(shared_from_this());
    children_.push_back(child);
    if (visible_) {
        if (mode == WindowOrderingMode::kAbove) {
            child->orderFront();
        } else {
            child->orderFront();
            orderFront();
        }
    }
}

void Window::removeChildWindow(const std::shared_ptr<Window>& child) {
    std::erase_if(children_, [&](const std::weak_ptr<Window>& w) { return w.lock() == child || w.expired(); });
    if (child && child->parentWindow().get() == this) child->parent_.reset();
}

std::vector<std::shared_ptr<Window>> Window::childWindows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : children_)
        if (auto c = w.lock()) out.push_back(c);
    return out;
}

// ---- responders

std::shared_ptr<Responder> Window::firstResponder() const {
    if (auto r = firstResponder_.lock()) return r;
    return std::const_pointer_cast<Responder>(std::static_pointer_cast<const Responder>(shared_from_this()));
}

bool Window::isFirstResponder(const Responder* responder) const {
    if (firstResponder_.expired()) return responder == this;
    return firstResponder().get() == responder;
}

bool Window::makeFirstResponder(const std::shared_ptr<Responder>& responder) {
    auto self = std::static_pointer_cast<Responder>(shared_from_this());
    auto current = firstResponder_.lock();
    std::shared_ptr<Responder> target = responder ? responder : self;
    if (target == (current ? current : self)) return true;
    if (current && !current->resignFirstResponder()) return false;
    firstResponder_.reset();
    if (target == self) return true;
    if (!target->acceptsFirstResponder()) return false;
    // Recorded before asking, so a view that checks whether it is first responder while becoming it
    // (to show its focus border) sees itself.
    firstResponder_ = target;
    if (!target->becomeFirstResponder()) {
        firstResponder_.reset();
        return false;
    }
    return true;
}

bool Window::performKeyEquivalent(const Event& event) {
    if (contentView_ && contentView_->performKeyEquivalent(event)) return true;
    if (menu_ && menu_->performKeyEquivalent(event)) return true;
    auto main = Application::shared().mainMenu();
    return main && main->performKeyEquivalent(event);
}

void Window::keyDown(const Event& event) {
    if (performEditKey(event)) return;
    if (!(event.modifierFlags & (kModifierCommand | kModifierControl)) && performKeyEquivalent(event)) return;
    Responder::keyDown(event);
}

bool Window::performEditKey(const Event& event) {
    const char* command = editCommandForKey(event);
    if (!*command) return false;
    for (std::shared_ptr<Responder> r = firstResponder(); r; r = r->nextResponder())
        if (r->performEditCommand(command)) return true;
    return false;
}

void Window::resetMouseState() {
    buttonsDown_ = 0;
    mouseDownView_.reset();
}

void Window::selectNextKeyView() { selectKeyView(true); }

void Window::selectPreviousKeyView() { selectKeyView(false); }

// Tab order is the visible views that take focus, in tree order; it wraps at both ends.
void Window::selectKeyView(bool forward) {
    std::vector<std::shared_ptr<View>> order;
    std::function<void(const std::shared_ptr<View>&)> collect = [&](const std::shared_ptr<View>& v) {
        if (v->isHidden()) return;
        if (v->acceptsFirstResponder()) order.push_back(v);
        for (auto& s : v->subviews()) collect(s);
    };
    if (contentView_) collect(contentView_);
    if (order.empty()) return;
    auto current = std::dynamic_pointer_cast<View>(firstResponder());
    auto it = std::find(order.begin(), order.end(), current);
    const size_t n = order.size();
    size_t target;
    if (it == order.end()) {
        target = forward ? 0 : n - 1;
    } else {
        const size_t at = static_cast<size_t>(it - order.begin());
        target = forward ? (at + 1) % n : (at + n - 1) % n;
    }
    makeFirstResponder(order[target]);
}

// ---- events

void Window::sendEvent(const Event& in) {
    if (closed_) return;
    Event event = in;
    event.window = std::static_pointer_cast<Window>(shared_from_this());
    auto content = contentView_;
    switch (event.type) {
        case EventType::kLeftMouseDown:
        case EventType::kRightMouseDown:
        case EventType::kOtherMouseDown: {
            lastMouse_ = event.locationInWindow;
            std::shared_ptr<View> hit = content ? content->hitTest(event.locationInWindow) : nullptr;
            if (!isKeyWindow() && canBecomeKeyWindow() && becomesKeyOnClick(hit.get())) {
                makeKeyAndOrderFront();
                // The activating click reaches the view only when it asks for it.
                if (!hit || !hit->acceptsFirstMouse(&event)) return;
            }
            buttonsDown_ |= buttonBit(event.type);
            mouseDownView_ = hit;
            if (!hit) return dispatchEvent(event);
            if (event.type == EventType::kLeftMouseDown && hit->acceptsFirstResponder() &&
                firstResponder() != hit)
                makeFirstResponder(hit);
            hit->dispatchEvent(event);
            return;
        }
        case EventType::kLeftMouseDragged:
        case EventType::kRightMouseDragged:
        case EventType::kOtherMouseDragged:
        case EventType::kLeftMouseUp:
        case EventType::kRightMouseUp:
        case EventType::kOtherMouseUp: {
            lastMouse_ = event.locationInWindow;
            bool up = event.type == EventType::kLeftMouseUp || event.type == EventType::kRightMouseUp ||
                      event.type == EventType::kOtherMouseUp;
            // Drags and the release go to the view that took the press, wherever the pointer is now.
            std::shared_ptr<Responder> target = mouseDownView_.lock();
            if (!target && buttonsDown_ == 0) {
                // A release without a press here (the press went to another window): ignore it.
                if (up) return;
                target = content ? content->hitTest(event.locationInWindow) : nullptr;
            }
            if (up) buttonsDown_ &= ~buttonBit(event.type);
            if (up && buttonsDown_ == 0) mouseDownView_.reset();
            if (target) target->dispatchEvent(event);
            if (up && buttonsDown_ == 0) trackMouse(event, true);
            return;
        }
        case EventType::kMouseMoved: {
            lastMouse_ = event.locationInWindow;
            mouseInside_ = true;
            trackMouse(event, buttonsDown_ == 0);
            if (acceptsMouseMoved_) firstResponder()->mouseMoved(event);
            return;
        }
        case EventType::kMouseEntered:
        case EventType::kMouseExited: {
            // Without a tracking area: the pointer entered or left the window itself.
            if (!event.trackingArea.expired()) return dispatchEvent(event);
            if (event.type == EventType::kMouseExited) {
                mouseInside_ = false;
                exitAllTrackingAreas(event);
                lastMouse_ = {-1e9, -1e9};
            } else {
                mouseInside_ = true;
                lastMouse_ = event.locationInWindow;
                trackMouse(event, buttonsDown_ == 0);
            }
            return;
        }
        case EventType::kScrollWheel: {
            std::shared_ptr<View> hit = content ? content->hitTest(event.locationInWindow) : nullptr;
            if (hit) hit->scrollWheel(event);
            else scrollWheel(event);
            return;
        }
        case EventType::kKeyDown:
            // A paste key is the user's act in the view that has the keyboard: its page's script may
            // read the clipboard for a moment.
            if (std::string_view(editCommandForKey(event)) == "paste:")
                Pasteboard::noteUserPaste(std::dynamic_pointer_cast<View>(firstResponder()));
            // Shortcuts first, so a focused text view does not swallow them.
            if ((event.modifierFlags & (kModifierCommand | kModifierControl)) && performKeyEquivalent(event)) return;
            firstResponder()->dispatchEvent(event);
            return;
        case EventType::kKeyUp:
        case EventType::kFlagsChanged:
        case EventType::kCursorUpdate:
            firstResponder()->dispatchEvent(event);
            return;
    }
}

namespace {
struct AreaHit {
    std::shared_ptr<TrackingArea> area;
    std::shared_ptr<Responder> owner;
    bool inside;
};

// The views are walked down with each one's transform to the window and its visible part built on its
// superview's, where asking each view would walk up the tree twice.
void collectAreas(View& view, const AffineTransform& toWindow, const Rect& visibleInWindow, const Point& p,
                  bool isKey, const std::shared_ptr<Responder>& first, std::vector<AreaHit>& out) {
    if (!view.trackingAreas().empty()) {
        const AffineTransform fromWindow = toWindow.inverted();
        const Rect visible = visibleInWindow.isEmpty() ? Rect{} : fromWindow.apply(visibleInWindow);
        const Point local = fromWindow.apply(p);
        for (const auto& area : view.trackingAreas()) {
            unsigned o = area->options();
            bool active = (o & (TrackingArea::kActiveAlways | TrackingArea::kActiveInActiveApp)) ||
                          ((o & TrackingArea::kActiveInKeyWindow) && isKey) ||
                          ((o & TrackingArea::kActiveWhenFirstResponder) && first.get() == &view);
            Rect r = (o & TrackingArea::kInVisibleRect) ? visible : area->rect().intersection(visible);
            const bool inside = active && r.contains(local);
            // An area the pointer is neither in nor leaving has nothing to report.
            if (!inside && !area->isMouseInside()) continue;
            auto owner = area->owner();
            if (!owner) continue;
            out.push_back({area, owner, inside});
        }
    }
    for (auto& s : view.subviews()) {
        if (s->isHidden()) continue;
        const AffineTransform t = s->transformToSuperview().concat(toWindow);
        collectAreas(*s, t, visibleInWindow.intersection(t.apply(s->bounds())), p, isKey, first, out);
    }
}

void collectAreas(View& content, const Point& p, bool isKey, const std::shared_ptr<Responder>& first,
                  std::vector<AreaHit>& out) {
    if (content.isHidden()) return;
    const AffineTransform toWindow = content.transformToWindow();
    const Rect visible = content.visibleRect();
    collectAreas(content, toWindow, visible.isEmpty() ? Rect{} : toWindow.apply(visible), p, isKey, first, out);
}
}  // namespace

void Window::trackMouse(const Event& event, bool buttonsUp) {
    trackingDirty_ = false;
    if (!contentView_) return;
    // While a button is held the areas report nothing; the release re-checks them.
    if (!buttonsUp) return;
    Point p = lastMouse_;
    std::vector<AreaHit> areas;
    if (mouseInside_) collectAreas(*contentView_, p, isKeyWindow(), firstResponder_.lock(), areas);
    // Exits first, then entries, then moves, so an owner sees exit before the next enter.
    auto makeEvent = [&](EventType type, const std::shared_ptr<TrackingArea>& area) {
        Event e = event;
        e.type = type;
        e.locationInWindow = p;
        e.clickCount = 0;
        e.trackingArea = area;
        e.window = std::static_pointer_cast<Window>(shared_from_this());
        return e;
    };
    for (auto& h : areas) {
        if (h.area->isMouseInside() && !h.inside) {
            h.area->setMouseInside(false);
            if (h.area->options() & TrackingArea::kMouseEnteredAndExited)
                h.owner->mouseExited(makeEvent(EventType::kMouseExited, h.area));
        }
    }
    for (auto& h : areas) {
        if (!h.area->isMouseInside() && h.inside) {
            h.area->setMouseInside(true);
            if (h.area->options() & TrackingArea::kMouseEnteredAndExited)
                h.owner->mouseEntered(makeEvent(EventType::kMouseEntered, h.area));
        }
    }
    if (event.type == EventType::kMouseMoved) {
        for (auto& h : areas)
            if (h.inside && (h.area->options() & TrackingArea::kMouseMoved))
                h.owner->mouseMoved(makeEvent(EventType::kMouseMoved, h.area));
    }
    updateCursor(p);
}

void Window::exitAllTrackingAreas(const Event& event) {
    if (!contentView_) return;
    std::vector<AreaHit> areas;
    collectAreas(*contentView_, {-1e9, -1e9}, isKeyWindow(), firstResponder_.lock(), areas);
    for (auto& h : areas) {
        if (!h.area->isMouseInside()) continue;
        h.area->setMouseInside(false);
        if (h.area->options() & TrackingArea::kMouseEnteredAndExited) {
            Event e = event;
            e.type = EventType::kMouseExited;
            e.trackingArea = h.area;
            e.window = std::static_pointer_cast<Window>(shared_from_this());
            h.owner->mouseExited(e);
        }
    }
}

void Window::updateTrackingAreasState() {
    if (!mouseInside_ || buttonsDown_ != 0) return;
    Event e = Event::mouse(EventType::kMouseEntered, lastMouse_);
    trackMouse(e, true);
}

void Window::viewGeometryChanged() {
    cursorRectsValid_ = false;
    if (trackingDirty_) return;
    trackingDirty_ = true;
    scheduleDisplay();
}

void Window::viewWillLeaveWindow(View* view) {
    if (auto r = firstResponder_.lock()) {
        auto v = std::dynamic_pointer_cast<View>(r);
        if (v && v->isDescendantOf(view)) {
            // The view is going: it loses the focus even if it would refuse.
            r->resignFirstResponder();
            firstResponder_.reset();
        }
    }
    if (auto d = mouseDownView_.lock(); d && d->isDescendantOf(view)) mouseDownView_.reset();
    // Areas of departing (or hidden) views under the pointer report an exit, so a hover ends, and
    // report an entry again when they come back.
    std::vector<std::pair<std::shared_ptr<TrackingArea>, std::shared_ptr<Responder>>> exits;
    std::function<void(View&)> reset = [&](View& v) {
        for (auto& a : v.trackingAreas()) {
            if (!a->isMouseInside()) continue;
            a->setMouseInside(false);
            if (auto owner = a->owner(); owner && (a->options() & TrackingArea::kMouseEnteredAndExited))
                exits.emplace_back(a, owner);
        }
        for (auto& s : v.subviews()) reset(*s);
    };
    reset(*view);
    for (auto& [area, owner] : exits) {
        Event e = Event::mouse(EventType::kMouseExited, lastMouse_);
        e.trackingArea = area;
        e.window = std::static_pointer_cast<Window>(shared_from_this());
        owner->mouseExited(e);
    }
    cursorRectsValid_ = false;
}

// ---- cursor rects

void Window::invalidateCursorRectsForView(View*) { cursorRectsValid_ = false; }

void Window::resetCursorRects() {
    if (!contentView_) return;
    std::function<void(View&)> rebuild = [&](View& v) {
        v.discardCursorRects();
        if (v.isHidden()) return;
        v.resetCursorRects();
        for (auto& s : v.subviews()) rebuild(*s);
    };
    rebuild(*contentView_);
    cursorRectsValid_ = true;
}

void Window::updateCursor(const Point& p) {
    if (!contentView_ || !isKeyWindow()) return;
    if (!cursorRectsValid_) resetCursorRects();
    // The deepest, last added rect under the pointer wins.
    std::optional<Cursor> found;
    std::function<void(View&)> search = [&](View& v) {
        if (v.isHidden()) return;
        if (!v.cursorRects().empty()) {
            Point local = v.convertPointFromView(p, nullptr);
            Rect visible = v.visibleRect();
            for (const auto& c : v.cursorRects())
                if (c.rect.intersection(visible).contains(local)) found = c.cursor;
        }
        for (auto& s : v.subviews()) search(*s);
    };
    search(*contentView_);
    Cursor c = found.value_or(Cursor::kArrow);
    if (cursor_ != c) {
        cursor_ = c;
        Application::shared().backend().setCursor(c);
    }
}

// ---- display

void Window::invalidateRect(const Rect& rectInWindow) {
    Rect r = rectInWindow.intersection(Rect({0, 0}, frame_.size)).integral();
    if (r.isEmpty()) return;
    for (const Rect& d : dirty_)
        if (d.contains(r)) return;
    std::erase_if(dirty_, [&](const Rect& d) { return r.contains(d); });
    dirty_.push_back(r);
    if (dirty_.size() > kMaxDirtyRects) {
        Rect all;
        for (const Rect& d : dirty_) all = all.united(d);
        dirty_ = {all};
    }
    scheduleDisplay();
}

void Window::scheduleDisplay() {
    if (displayScheduled_ || closed_) return;
    displayScheduled_ = true;
    std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
    RunLoop::main().post([weak] {
        if (auto w = weak.lock()) {
            w->displayScheduled_ = false;
            w->displayIfNeeded();
        }
    });
}

void Window::display() {
    invalidateRect(Rect({0, 0}, frame_.size));
    displayIfNeeded();
}

void Window::layoutIfNeeded() {
    if (contentView_) contentView_->layoutSubtreeIfNeeded();
}

namespace {

// Into the rects of a translucent window's backing: the backings of the program's shown windows
// beneath it, back to front, each where it lies relative to the window.
void drawWindowsBeneath(const Window& self, Bitmap& into, const std::vector<Rect>& within) {
    const auto ordered = Application::shared().orderedWindows();
    auto at = std::find_if(ordered.begin(), ordered.end(), [&](const auto& w) { return w.get() == &self; });
    if (at == ordered.end() || within.empty()) return;
    cairo_t* cr = cairo_create(into.surface());
    const double scale = self.backingScaleFactor();
    cairo_scale(cr, scale, scale);
    for (const Rect& r : within) cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    for (auto it = ordered.end(); it != at + 1;) {
        const Window& w = **--it;
        if (!w.isVisible() || w.backingBitmap().surface() == nullptr) continue;
        cairo_surface_flush(w.backingBitmap().surface());
        const Point offset = w.frame().origin - self.frame().origin;
        // Each backing at its own density, in points.
        const double other = w.backingScaleFactor();
        cairo_save(cr);
        cairo_translate(cr, offset.x, offset.y);
        cairo_scale(cr, 1 / other, 1 / other);
        cairo_set_source_surface(cr, w.backingBitmap().surface(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
}

}  // namespace

void Window::displayIfNeeded() {
    layoutIfNeeded();
    if (trackingDirty_) updateTrackingAreasState();
    trackingDirty_ = false;
    if (dirty_.empty() || closed_) return;
    drawing_ = std::move(dirty_);
    dirty_.clear();
    // On a denser screen each rect is drawn to the whole device pixels it touches: a clip through a
    // pixel would blend the new drawing with the old there.
    if (scale_ != 1)
        for (Rect& r : drawing_) r = convertRectFromBacking(convertRectToBacking(r));
    {
        GraphicsContext ctx(*backing_);
        GraphicsContext::Scope scope(ctx);
        // Views draw in points; the context maps them to device pixels.
        if (scale_ != 1) ctx.scale(scale_, scale_);
        ctx.clipToRects(drawing_);
        // An opaque background covers every pixel the clear would have reset.
        if (background_.alpha() < 1) {
            ctx.clearRect(Rect({0, 0}, frame_.size));
            if (native_ && !native_->blendsTranslucency()) drawWindowsBeneath(*this, *backing_, drawing_);
        }
        ctx.setFillColor(background_);
        // One dirty rect (whole pixels, inside the window) under an opaque background is filled alone:
        // the same pixels as the window's area filled through the clip, but written straight in (a
        // keystroke's field, not the whole window, goes through the fill).
        const Rect whole({0, 0}, frame_.size);
        Rect all;
        for (const Rect& d : drawing_) all = all.united(d);
        const Rect base = drawing_.size() == 1 && background_.alpha() >= 1 && whole.contains(drawing_.front()) &&
                                  drawing_.front() == drawing_.front().integral()
                              ? drawing_.front()
                              : whole;
        // Under a view that covers its part opaquely the fill would only be written over: the strips
        // of the base around that part are filled (a chart's graph is most of a frame's pixels).
        const Rect cover = background_.alpha() >= 1 && contentView_
                               ? opaqueCover(*contentView_, AffineTransform(), all,
                                             all.width() * all.height() / 16)
                                     .intersection(base)
                               : Rect();
        if (cover.isEmpty() || cover.width() <= 0 || cover.height() <= 0) {
            ctx.fillRect(base);
        } else {
            Rect strips[4];
            const int n = base.stripsAround(cover, strips);
            for (int i = 0; i < n; ++i) ctx.fillRect(strips[i]);
        }
        if (contentView_) drawView(*contentView_, AffineTransform(), all);
    }
    ++displayCount_;
    if (native_ && visible_) {
        if (scale_ == 1) {
            native_->present(*backing_, drawing_);
        } else {
            std::vector<Rect> pixels;
            pixels.reserve(drawing_.size());
            for (const Rect& r : drawing_) pixels.push_back(convertRectToBacking(r));
            native_->present(*backing_, pixels);
        }
    }
    drawing_.clear();
}

// The largest opaque part a view of the tree claims, in window pixels, within what it will draw: only
// through views moved by whole pixels whose layers, if any, leave their content in place (a layer that
// fades, rounds or animates what it shows leaves no pixel sure).
Rect Window::opaqueCover(View& view, const AffineTransform& superviewToWindow, const Rect& clip, double least) {
    const std::shared_ptr<Layer>& layer = view.layer();
    if (view.isHidden() || (layer && !layer->keepsContentInPlace())) return {};
    const AffineTransform toWindow = view.transformToSuperview().concat(superviewToWindow);
    const Rect visible = toWindow.apply(view.bounds()).intersection(clip);
    if (visible.isEmpty()) return {};
    if (!(toWindow.a == 1 && toWindow.b == 0 && toWindow.c == 0 && std::fabs(toWindow.d) == 1 &&
          toWindow.tx == std::floor(toWindow.tx) && toWindow.ty == std::floor(toWindow.ty)))
        return {};
    Rect best;
    const Rect own = layer && layer->paintsOpaqueGround() ? view.bounds() : view.opaqueRect();
    if (own.width() > 0 && own.height() > 0 && own == own.integral())
        best = toWindow.apply(own).intersection(visible);
    // No subview draws outside what the view shows: once that is covered, none can claim more.
    for (auto& s : view.subviews()) {
        if (best == visible) break;
        // A subview covers at most its frame: one no larger than the best so far, or too small to spare
        // much of the fill (a page's widgets), is passed over.
        const Rect f = toWindow.apply(s->frame()).intersection(visible);
        if (f.width() * f.height() <= std::max(least, best.width() * best.height())) continue;
        const Rect r = opaqueCover(*s, toWindow, visible, least);
        if (r.width() * r.height() > best.width() * best.height()) best = r;
    }
    // Whole pixels only: a part of a pixel would still show what was under it.
    const double x0 = std::ceil(best.minX()), y0 = std::ceil(best.minY());
    const double x1 = std::floor(best.maxX()), y1 = std::floor(best.maxY());
    return best.isEmpty() || x1 <= x0 || y1 <= y0 ? Rect() : Rect(x0, y0, x1 - x0, y1 - y0);
}

void Window::drawView(View& view, const AffineTransform& superviewToWindow, const Rect& clip) {
    const std::shared_ptr<Layer>& layer = view.layer();
    if (layer) layer->noteDisplayed(!view.isHidden());
    // A hidden view is skipped, unless its layer is still leaving through a transition.
    if (view.isHidden() && !(layer && layer->isPresentationVisible())) return;
    const AffineTransform toWindow = view.transformToSuperview().concat(superviewToWindow);
    const AffineTransform fromWindow = toWindow.inverted();
    Rect frameInWindow = toWindow.apply(view.bounds());
    Rect visible = frameInWindow.intersection(clip);
    if (visible.isEmpty()) return;
    // The view's dirty area: the union of the dirty rects it meets.
    Rect dirty;
    for (const Rect& d : drawing_) dirty = dirty.united(d.intersection(visible));
    if (dirty.isEmpty()) return;
    GraphicsContext& ctx = *GraphicsContext::current();
    auto drawContent = [&] {
        view.needsDisplay_ = false;
        if (!view.drawsNothing_) {
            ctx.save();
            // Within the ancestors' clip too: a scrolled document larger than its clip view draws
            // nothing outside it, whatever it draws beyond its dirty rect.
            ctx.clipToRect(visible);
            ctx.concat(toWindow);
            view.drawRect(fromWindow.apply(dirty));
            ctx.restore();
        }
        auto children = view.subviews();
        for (auto& s : children) drawView(*s, toWindow, visible);
    };
    if (!layer) return drawContent();
    ctx.save();
    ctx.clipToRect(frameInWindow);
    layer->render(ctx, frameInWindow, drawContent);
    ctx.restore();
}

void Window::setFrame(const Rect& frame, bool display, bool animate) {
    if (!animate) {
        setFrame(frame);
        if (display) displayIfNeeded();
        return;
    }
    FrameAnimation a;
    a.from = frame_;
    a.to = frame;
    a.beginMs = RunLoop::main().nowMs();
    a.durationMs = static_cast<int64_t>(LayerTransaction::animationDuration() * 1000);
    a.target = this;
    std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
    a.apply = [weak](const Rect& r) {
        if (auto w = weak.lock()) w->setFrame(r);
    };
    a.completion = LayerTransaction::joinGroup();
    AnimationDriver::shared().animateFrame(std::move(a));
}

}  // namespace platform
