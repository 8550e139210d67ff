/*
 * Draws the current local time and opens a month calendar on a press. The constructor builds the
 * popover, and the first of onInitialize or viewDidMoveToWindow registers the widget with the
 * shared timer. From then on each tick runs needsDisplayTime, which only marks the widget;
 * drawRect reads the system clock itself, so a late tick still draws the right time.
 */
#include "frame/ZEUIStatusBarTimeView.h"

#include <chrono>

#include "containers/ZEUICalendar.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Popover.h"
#include "shell/ZETimer.h"

namespace frame {

HX_CLASS(ZEUIStatusBarTimeView) {
    c.declare({
        method("needsDisplayTime", &ZEUIStatusBarTimeView::needsDisplayTime),
    });
}

namespace {
constexpr int64_t kRedrawMs = 1000;
}

ZEUIStatusBarTimeView::ZEUIStatusBarTimeView() {
    setTagname(std::string("time"));
    popover_ = std::make_shared<platform::Popover>();
    // The month calendar, years 1900 to 2100.
    auto calendar = std::make_shared<containers::ZEUICalendar>();
    calendar->setMinYear(1900);
    calendar->setMaxYear(2100);
    calendar->setFrame(platform::Rect{0, 0, 256, 365});
    popover_->setContentView(calendar);
    popover_->setContentSize({256, 365});
    popover_->setBehavior(platform::PopoverBehavior::kSemitransient);
}

ZEUIStatusBarTimeView::~ZEUIStatusBarTimeView() = default;

void ZEUIStatusBarTimeView::registerTimer() {
    // Both hooks that call this may run, and a widget can change windows more than once; the flag
    // keeps it to one timer callback.
    if (registered_) return;
    registered_ = true;
    // The shared timer holds the clock weakly: it redraws every second while the widget lives.
    shell::ZETimer::instance().addObjectCallback(
        std::static_pointer_cast<ZEUIStatusBarTimeView>(sharedView()),
        &ZEUIStatusBarTimeView::needsDisplayTime, kRedrawMs, "needsDisplayTime");
}

void ZEUIStatusBarTimeView::onInitialize() {
    ZEUIView::onInitialize();
    registerTimer();
}

void ZEUIStatusBarTimeView::viewDidMoveToWindow() {
    ZEUIView::viewDidMoveToWindow();
    registerTimer();
}

void ZEUIStatusBarTimeView::needsDisplayTime() {
    ++redrawRequests_;
    setNeedsDisplay(true);
}

std::string ZEUIStatusBarTimeView::timeText(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    // Eight characters and the NUL take 9 of the 16 bytes.
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

void ZEUIStatusBarTimeView::drawRect(const platform::Rect& dirtyRect) {
    (void)dirtyRect;
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName("Helvetica Neue", 15);
    if (appearance().forecolor) attributes.foreground = *appearance().forecolor;
    platform::AttributedString text(timeText(now), attributes);
    // The base drawRect is not called, so the background is filled here, and before the text,
    // which it would otherwise cover.
    if (appearance().backcolor) {
        ctx.setFillColor(*appearance().backcolor);
        ctx.fillRect(bounds());
    }
    const platform::Rect b = bounds();
    // Centred by height, then raised 1.5: in a widget 30 high, text 18 high starts at 6 - 1.5 =
    // 4.5.
    const double t = text.size().height;
    text.drawInRect(ctx, {b.origin.x + 4, b.origin.y + (b.size.height - t) / 2 - 1.5, b.size.width - 8, t});
}

// A strip 2 wide at the press: x = 50 in a widget 30 high gives (50, 3, 2, 24).
platform::Rect ZEUIStatusBarTimeView::popoverAnchor(double x) const {
    return {x, bounds().origin.y + 3, 2, bounds().size.height - 6};
}

void ZEUIStatusBarTimeView::mouseDown(const platform::Event& e) {
    // The event is in window coordinates, while popoverAnchor works in the widget's own.
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    popover_->showRelativeToRect(popoverAnchor(p.x), sharedView(), platform::RectEdge::kMinY);
}

}  // namespace frame
