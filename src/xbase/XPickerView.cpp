/*
 * Draws three wheels over one shared time stamp and turns scrolling and clicks into edits of it.
 * Input handlers change only the wheel's offset or selection and ask for a redraw; the stamp is
 * written while drawing, when report() finds a new selection on a wheel at rest. report() then
 * performs the wheel's action, which in the date-time picker passes the news to the picker's own
 * target and redraws all the wheels, so that each reads the changed stamp again. Drawing also
 * refreshes the item count and scroll limits that the input handlers use.
 */
#include "xbase/XPickerView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/ui/Actions.h"
#include "platform/Clock.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "xbase/XChartButton.h"
#include "xbase/XChartButtonManager.h"

namespace xbase {

namespace {

namespace chr = std::chrono;
using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

constexpr int64_t kMsPerDay = 86400000;

Color colorOfXPickerView(int64_t c) {
    return Color::fromInt(static_cast<uint32_t>(c));
}

}  // namespace

UtcDateTime UtcDateTime::fromMilliseconds(int64_t ms) {
    // The top 16 bits are not part of the time; the low 48 keep their sign so years before 1970 read.
    ms = static_cast<int64_t>(static_cast<uint64_t>(ms) << 16) >> 16;
    // Rounds down rather than towards zero, so that secondsOfDay stays within 0 ... 86399 before
    // 1970 too: -1 ms gives day -1 and second 86399, the end of 31 December 1969.
    int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
    return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), (ms - days * kMsPerDay) / 1000};
}

int64_t UtcDateTime::toMilliseconds() const {
    // Counts from the first of the month and adds the day as a plain number, so a day the month
    // lacks still has a meaning: 29 February 2021 becomes 1 March 2021. The month itself must be 1
    // ... 12.
    chr::sys_days first{chr::year{static_cast<int>(year)} / chr::month{static_cast<unsigned>(month)} / 1};
    int64_t days = first.time_since_epoch().count() + (day - 1);
    return (days * 86400 + secondsOfDay) * 1000;
}

// ---- wheel

void XPickerView::setAction(std::string action, const std::shared_ptr<platform::Object>& target) {
    action_ = std::move(action);
    target_ = target;
    platform::checkAction("XPickerView", target.get(), action_);
}

// Gives the days of one month, not of the year; monthIndex counts from 0 and an index outside 0
// ... 11 gives 0. February has 29 days in 2000 but 28 in 1900.
int64_t XPickerView::getDaysOfYear(int64_t year, int64_t monthIndex) {
    static constexpr int64_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (monthIndex < 0 || monthIndex > 11) return 0;
    bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
    return monthIndex == 1 && leap ? 29 : kDays[monthIndex];
}

// Only moves the selection; the target hears of it at the next draw at rest, through report().
// Year items count from 1900, so 2017 selects item 117.
void XPickerView::setDateTime(int64_t* value) {
    pDateTime_ = value;
    if (!value) return;
    UtcDateTime t = UtcDateTime::fromMilliseconds(*value);
    switch (style_) {
        case kYear:
            selectedItem_ = t.year - 1900;
            break;
        case kMonth:
            selectedItem_ = t.month - 1;
            break;
        case kDay:
            selectedItem_ = t.day - 1;
            break;
        default:
            break;
    }
}

void XPickerView::calcDateTime(int64_t item) {
    if (!pDateTime_) return;
    UtcDateTime t = UtcDateTime::fromMilliseconds(*pDateTime_);
    switch (style_) {
        case kYear:
            t.year = 1900 + item;
            break;
        case kMonth:
            t.month = std::clamp<int64_t>(item + 1, 1, 12);
            // Keeps the chosen month: without this, 31 January moved to February would roll on
            // into March when converted back.
            t.day = std::min(t.day, getDaysOfYear(t.year, t.month - 1));
            break;
        case kDay:
            t.day = item + 1;
            break;
        default:
            return;
    }
    *pDateTime_ = t.toMilliseconds();
}

// Inverse of the row position in drawItems(). With a height of 100, rows of 20 and item 3 selected
// the offset is 50 - 60 + 10 = 0, which puts that row at 40 ... 60, around the middle.
double XPickerView::calcSelectItemOffsetInRect(const Rect& r) const {
    return r.height() / 2 - static_cast<double>(selectedItem_) * heightOfItem_ + heightOfItem_ / 2;
}

// Half a row more than the exact inverse, so that the cast picks the nearest item: in a height of
// 100 with rows of 20, offset 0 gives 70 / 20 = 3.5, item 3, and offset -10 gives item 4.
int64_t XPickerView::calcSelectedItemFromOffsetInRect(const Rect& r) const {
    return static_cast<int64_t>((r.height() / 2 + heightOfItem_ - offsetY_) / heightOfItem_);
}

int64_t XPickerView::getItemFromPoint(const Point& p, const Rect& r) const {
    double t = (r.height() - r.y() - p.y - offsetY_ + 0.75 * heightOfItem_) / heightOfItem_;
    // Limited before the cast, because converting a double outside the range of int64_t is
    // undefined. The result may still be negative or past the last item; mouseDown() limits it.
    return std::isfinite(t) ? static_cast<int64_t>(std::clamp(t, -1e9, 1e9)) : 0;
}

void XPickerView::updateTotalItems() {
    switch (style_) {
        case kYear:
            totalItems_ = 200;
            break;
        case kMonth:
            totalItems_ = 12;
            break;
        case kDay:
            // The day count follows the month in the stamp, so it is worked out anew at each draw;
            // without a stamp the earlier count stays.
            if (pDateTime_) {
                UtcDateTime t = UtcDateTime::fromMilliseconds(*pDateTime_);
                totalItems_ = static_cast<double>(getDaysOfYear(t.year, t.month - 1));
            }
            break;
        default:
            break;
    }
}

// Runs at each draw at rest, so it must do nothing when neither stamp nor selection changed since
// the last report. Without a live target and an action it returns before writing, and the stamp
// keeps its value.
void XPickerView::report() {
    auto target = target_.lock();
    if (!target || action_.empty()) return;
    if (pDateTime_) {
        if (*pDateTime_ == preDateTime_ && selectedItem_ == preSelectedItem_) return;
        // Writes only for a selection of this wheel's own. If another wheel changed the stamp,
        // this one just reads it again: when the month wheel cuts day 31 to 28, the day wheel
        // moves from item 30 to 27.
        if (selectedItem_ != preSelectedItem_) calcDateTime(selectedItem_);
        setDateTime(pDateTime_);
        preSelectedItem_ = selectedItem_;
        preDateTime_ = *pDateTime_;
    } else {
        if (selectedItem_ == preSelectedItem_) return;
        preSelectedItem_ = selectedItem_;
    }
    // Comes after the remembered values are stored, so that redraws asked for by the action find
    // nothing new and the exchange between the wheels ends.
    target->performSelector(action_);
}

void XPickerView::drawRect(const Rect&) {
    // While scrolling, the offset belongs to scrollWheel(); at rest it snaps to the selected item.
    // This goes before the context check, so a change is reported even when there is nothing to
    // draw into.
    if (!isScrolling_) {
        offsetY_ = calcSelectItemOffsetInRect(bounds());
        report();
    }
    if (!GraphicsContext::current()) return;
    drawItems();
    drawBackground();
}

void XPickerView::drawItems() {
    GraphicsContext& ctx = *GraphicsContext::current();
    platform::TextAttributes attributes;
    attributes.font = platform::Font::fontWithName("Helvetica Neue", sizeOfFontPoint_);
    attributes.foreground = colorOfXPickerView(colorText_);
    attributes.paragraph.alignment = platform::TextAlignment::kCenter;
    updateTotalItems();
    Rect b = bounds();
    double h = heightOfItem_, H = b.height();
    for (int64_t k = 0; k < static_cast<int64_t>(totalItems_); ++k) {
        // The view is not flipped, so y grows upwards and higher items lie lower on the wheel.
        Rect item(b.x(), H - offsetY_ - static_cast<double>(k) * h, b.width(), h);
        if (item.maxY() < b.y() || item.y() > b.maxY()) continue;  // off the wheel
        int64_t shown = style_ == kYear ? 1900 + k : k + 1;
        platform::AttributedString(std::to_string(shown), attributes).drawInRect(ctx, item);
    }
    // The offsets that centre the first and the last item, kept as limits for scrollWheel().
    // Twelve months in a height of 100 with rows of 20 give 60 and -160.
    dMaxOffset_ = h / 2 + H / 2;
    dMinOffset_ = h / 2 + H / 2 - (totalItems_ - 1) * h;
}

void XPickerView::drawBackground() {
    GraphicsContext& ctx = *GraphicsContext::current();
    Rect b = bounds();
    ctx.save();
    ctx.clipToRect(b);
    Color edge = colorOfXPickerView(background1_);
    Color centre = colorOfXPickerView(background0_);
    // Drawn over the items, so the middle must be transparent for the selected row to show while
    // the rows near both edges fade out.
    centre = Color(centre.red(), centre.green(), centre.blue(), 0);
    platform::Gradient({edge, centre, edge}, {0, 0.5, 1})
        .drawFromPoint(ctx, Point{b.midX(), b.y()}, Point{b.midX(), b.maxY()});
    ctx.restore();
    ctx.setStrokeColor(colorOfXPickerView(colorSelectLine_));
    double mid = b.y() + b.height() / 2;
    ctx.strokeLine(Point{b.x(), mid - heightOfItem_ / 2}, Point{b.maxX(), mid - heightOfItem_ / 2});
    ctx.strokeLine(Point{b.x(), mid + heightOfItem_ / 2}, Point{b.maxX(), mid + heightOfItem_ / 2});
}

void XPickerView::scrollWheel(const platform::Event& event) {
    double delta = event.scrollingDeltaY * (event.hasPreciseScrollingDeltas ? 1 : 10);
    if (!std::isfinite(delta)) delta = 0;
    // The lower limit lies above the upper one when there are no items, and std::clamp needs its
    // limits in order.
    offsetY_ = std::clamp(offsetY_ + delta, std::min(dMinOffset_, dMaxOffset_), dMaxOffset_);
    isScrolling_ = delta != 0;
    // An event without movement ends the scroll: the nearest item becomes the selection, and the
    // next draw snaps to it and reports it.
    if (!isScrolling_) selectedItem_ = calcSelectedItemFromOffsetInRect(bounds());
    setNeedsDisplay(true);
}

void XPickerView::mouseDown(const platform::Event& event) {
    Point p = convertPointFromView(event.locationInWindow, nullptr);
    int64_t item = getItemFromPoint(p, bounds());
    int64_t last = static_cast<int64_t>(totalItems_) - 1;
    selectedItem_ = item <= 0 ? 0 : std::min(item, last);
    setNeedsDisplay(true);
}

// ---- date-time picker

std::shared_ptr<XDateTimePicker> XDateTimePicker::create(int64_t style, std::function<int64_t()> nowMs) {
    auto picker = std::make_shared<XDateTimePicker>();
    picker->style_ = style;
    picker->nowMs_ = std::move(nowMs);
    // Needs the clock set beforehand, and an object already owned by a shared_ptr, since build()
    // calls shared_from_this(); hence not done in a constructor.
    picker->build();
    return picker;
}

int64_t XDateTimePicker::nowInWholeSeconds() const {
    // Wall time: the system clock of the run loop counts from an arbitrary start, not from the epoch.
    int64_t ms = nowMs_ ? nowMs_()
                        : std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // Drops the milliseconds, as UtcDateTime::toMilliseconds() does for the stamps the wheels
    // write.
    return ms / 1000 * 1000;
}

void XDateTimePicker::build() {
    auto self = std::static_pointer_cast<XDateTimePicker>(shared_from_this());
    yearPicker_ = std::make_shared<XPickerView>(XPickerView::kYear);
    monthPicker_ = std::make_shared<XPickerView>(XPickerView::kMonth);
    dayPicker_ = std::make_shared<XPickerView>(XPickerView::kDay);
    for (const auto& wheel : {yearPicker_, monthPicker_, dayPicker_}) {
        wheel->setAction("doDateTimeChange:", self);
        addSubview(wheel);
    }
    datetime_ = nowInWholeSeconds();
    // The wheels edit the picker's own stamp until setDateTime() points them at the caller's.
    for (const auto& wheel : {yearPicker_, monthPicker_, dayPicker_}) wheel->setDateTime(&datetime_);
    buttons_ = std::make_shared<XChartButtonManager>();
    btnToday_ = std::make_shared<XChartButton>(XChartButton::kRoundText, "到今天", std::nullopt, self);
    buttons_->addObject(btnToday_);
    btnToday_->setAction("doGoToday:", btnToday_, self);
    btnToday_->setHidden(false);
    btnToday_->setColor(0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF);
    btnToday_->setMouseOnColor(0xFF00FFFF, 0xFF5555FF, 0xFF0000FF);
    btnToday_->setMouseDownColor(0xFFFFFFFF, 0xFF0000AA, 0xFF0000FF);
    btnToday_->setFrame(Rect(36, 8, 48, 18), false);
}

void XDateTimePicker::setAction(std::string action, const std::shared_ptr<platform::Object>& target) {
    action_ = std::move(action);
    target_ = target;
    platform::checkAction("XDateTimePicker", target.get(), action_);
}

void XDateTimePicker::setDateTime(int64_t* value) {
    pDatetime_ = value;
    for (const auto& wheel : {yearPicker_, monthPicker_, dayPicker_}) wheel->setDateTime(value);
}

// Does nothing until a caller's stamp is set. The stamp is written first, then the wheels select
// its items, and only then is the target told.
void XDateTimePicker::doGoToday() {
    if (!pDatetime_) return;
    datetime_ = nowInWholeSeconds();
    *pDatetime_ = datetime_;
    setDateTime(pDatetime_);
    doDateTimeChange();
}

// Reached from doGoToday() and from each wheel that reports. The redrawn wheels may report the
// same change in turn, so the target's action can run several times for one edit and should bear
// repeating.
void XDateTimePicker::doDateTimeChange() {
    if (auto target = target_.lock(); target && !action_.empty()) target->performSelector(action_);
    for (const auto& wheel : {yearPicker_, monthPicker_, dayPicker_}) wheel->setNeedsDisplay(true);
    setNeedsDisplayInRect(
        Rect(rectPicker_.maxX() + 3, rectPicker_.y(), rectPicker_.width(), rectPicker_.height()));
}

void XDateTimePicker::setFrame(const Rect& frame) {
    View::setFrame(frame);
    Rect b = bounds();
    rectPicker_ = Rect(8, 8, b.width() - 60, b.height() - 16);
    const Rect& a = rectPicker_;
    double yearW = a.width() * 0.46, monthW = a.width() * 0.27;
    yearPicker_->setFrame(Rect(a.x(), a.y(), yearW, a.height()));
    monthPicker_->setFrame(Rect(a.x() + yearW + 1, a.y(), monthW, a.height()));
    double dayX = a.x() + yearW + 1 + monthW + 1;
    // The day wheel takes what the other two and the one-point gaps leave: of a width of 200 they
    // take 92 and 54, leaving 52. The limit avoids a negative width in a very narrow frame.
    dayPicker_->setFrame(Rect(dayX, a.y(), std::max(0.0, a.maxX() - dayX), a.height()));
    btnToday_->setFrame(Rect(a.maxX() + 6, 8, 60, 18), false);
}

void XDateTimePicker::drawRect(const Rect& dirty) {
    View::drawRect(dirty);
    buttons_->draw();
}

// The button is drawn and tracked by its manager, so this and the other mouse handlers pass it
// points in the picker's own coordinates.
void XDateTimePicker::mouseMoved(const platform::Event& e) {
    buttons_->mouseMoved(convertPointFromView(e.locationInWindow, nullptr));
}
void XDateTimePicker::mouseDown(const platform::Event& e) {
    buttons_->mouseDown(convertPointFromView(e.locationInWindow, nullptr));
}
void XDateTimePicker::mouseUp(const platform::Event& e) {
    buttons_->mouseUp(convertPointFromView(e.locationInWindow, nullptr));
}
void XDateTimePicker::mouseDragged(const platform::Event& e) {
    buttons_->mouseDragged(convertPointFromView(e.locationInWindow, nullptr));
}

HX_CLASS(XPickerView) {}
HX_CLASS(XDateTimePicker) {
    // These names must match the action strings that build() gives to the button and the wheels.
    c.declare({
        method("doGoToday:", [](XDateTimePicker& p, platform::Value) { p.doGoToday(); }),
        method("doDateTimeChange:", [](XDateTimePicker& p, platform::Value) { p.doDateTimeChange(); }),
    });
}

}  // namespace xbase
