/*
 * Keeps the time and two optional captions as finished strings and paints them in three stored
 * rectangles. A tick of the flash timer recomputes the time and the difference text from one
 * reading of the clock, then asks for a repaint that draws the stored strings. The rectangles are
 * worked out on a frame change or a layout pass, so they must be refreshed there before painting
 * can show a new arrangement.
 */
#include "controls/ZEUITimeButton.h"

#include <fmt/format.h>

#include "controls/ZEControlServices.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace controls {

using platform::Rect;

HX_CLASS(ZEUITimeButton) {
    c.declare({
        property("city", &ZEUITimeButton::city),
        property("timesrc", &ZEUITimeButton::timesrc),
        property("zoneCity", &ZEUITimeButton::zoneCity),
        property("format", &ZEUITimeButton::format),
        property("showCity", &ZEUITimeButton::showCity),
        property("showtimediff", &ZEUITimeButton::showtimediff),
        method("isSameDay:withDate2:", &ZEUITimeButton::isSameDay),
    });
}

ZEUITimeButton::ZEUITimeButton() {
    setTagname(std::string("timebutton"));
    setFlashtime(500);
    setUpdateflash(true);
    appearance().horalign = std::make_shared<widgets::ZETextAlignType>();
    appearance().veralign = std::make_shared<widgets::ZETextAlignType>();
}

ZEUITimeButton::~ZEUITimeButton() = default;

void ZEUITimeButton::onInitialize() {
    ZEUIView::onInitialize();
    cityText_ = city.value_or("");
    // Placeholders, shown until the first tick with a local time source replaces them.
    diffText_ = "今天, +0小时";
    timeText_ = "00:00:00";
}

void ZEUITimeButton::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    flashLayout();
}

void ZEUITimeButton::flashLayout() {
    const Rect b = bounds();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    if (showCity && showtimediff) {
        // With both captions on, a 200 x 40 view gives each caption a 100 x 20 quarter on the left
        // and the time the 100 x 40 right half.
        cityRect_ = Rect(x, y, w / 2, h / 2);
        diffRect_ = Rect(x, y + h / 2, w / 2, h / 2);
        timeRect_ = Rect(x + w / 2, y, w / 2, h);
    } else if (showCity || showtimediff) {
        // Just one of the two captions is painted in this case, so both can share the left half.
        cityRect_ = diffRect_ = Rect(x, y, w / 2, h);
        timeRect_ = Rect(x + w / 2, y, w / 2, h);
    } else {
        cityRect_ = diffRect_ = timeRect_ = b;
    }
    setNeedsDisplay(true);
}

platform::DateFormatter& ZEUITimeButton::getDateFormatter() {
    if (!formatter_) formatter_ = std::make_unique<platform::DateFormatter>();
    return *formatter_;
}

bool ZEUITimeButton::isSameDay(double date1, double date2) {
    // Calendar year ("yyyy"): the week-based year ("YYYY") puts the last days of December in the next
    // year and would call two different days the same.
    if (!dayFormatter_)
        dayFormatter_ =
            std::make_unique<platform::DateFormatter>("yyyy/MM/dd", "en_US_POSIX", platform::TimeZone::utc());
    return dayFormatter_->stringFromDate(date1) == dayFormatter_->stringFromDate(date2);
}

void ZEUITimeButton::OnTimerFlash() {
    if (timesrc == "local") {
        ZEControlServices* services = ZEControlServices::instance();
        const double now = services->now();
        const platform::TimeZone system = services->systemTimeZone();
        std::optional<platform::TimeZone> zone;
        if (zoneCity) zone = platform::TimeZone::named(*zoneCity);
        platform::DateFormatter& f = getDateFormatter();
        // The formatter is reused, so zone and format are set again on each tick; a changed
        // property shows at the next one.
        f.setTimeZone(zone.value_or(system));
        f.setDateFormat(format.value_or(""));
        timeText_ = f.stringFromDate(now);
        const int a = system.secondsFromGMT(now);
        const int b = zone ? zone->secondsFromGMT(now) : 0;
        // Dividing by 3600.0 keeps half-hour zones: 19800 seconds against 0 gives 5.5.
        const double d = (b - a) / 3600.0;
        // Adding a zone's offset and formatting in UTC yields that zone's calendar day. With a =
        // 28800 and b = -18000, 10:00 here is 21:00 of the day before there, so the text is "昨天,
        // -13.0小时". Different days imply different offsets, so d is not zero in the later
        // branches.
        if (isSameDay(now + a, now + b))
            diffText_ = d < 0 ? fmt::format("今天, {:.1f}小时", d) : fmt::format("今天, +{:.1f}小时", d);
        else if (d < 0)
            diffText_ = fmt::format("昨天, {:.1f}小时", d);
        else if (d > 0)
            diffText_ = fmt::format("明天, +{:.1f}小时", d);
    }
    setNeedsDisplay(true);
}

void ZEUITimeButton::drawInRect(const std::string& text, const Rect& rect, int8_t horAlign, int8_t verAlign) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx || text.empty()) return;
    auto& a = appearance();
    // The alignments are written through these pointers, so both must exist; each call overwrites
    // what the previous one left in the appearance.
    if (!a.horalign) a.horalign = std::make_shared<widgets::ZETextAlignType>();
    if (!a.veralign) a.veralign = std::make_shared<widgets::ZETextAlignType>();
    a.horalign->align = horAlign;
    a.veralign->align = verAlign;
    const platform::Font font =
        a.font ? *a.font : platform::Font::systemFont(a.fontsize > 0 ? a.fontsize : 14);
    auto s = a.buildAttribute(text, platform::Color::clearColor(), a.forecolor, font);
    if (!s) return;
    Rect r = rect;
    // A text 16 high in a rectangle 30 high moves down by 7; a taller text gets a negative shift.
    if (verAlign == 1) r.origin.y += (rect.height() - s->size().height) / 2;
    s->drawInRect(*ctx, r);
}

void ZEUITimeButton::drawRect(const Rect& dirtyRect) {
    ZEUIView::drawRect(dirtyRect);
    if (platform::GraphicsContext* ctx = platform::GraphicsContext::current();
        ctx && appearance().backcolor) {
        ctx->setFillColor(*appearance().backcolor);
        ctx->fillRect(dirtyRect);
    }
    drawBorder();
    if (showCity) drawInRect(cityText_, cityRect_, 2, 1);
    if (showtimediff) drawInRect(diffText_, diffRect_, 2, 1);
    drawInRect(timeText_, timeRect_, 0, 1);
}

}  // namespace controls
