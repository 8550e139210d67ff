/*
 * Draws and edits a date as a row of text parts cut from a locale's pattern. parts() rebuilds that
 * row from date_ on each call, and drawing, hit testing and key handling all walk it, so selected_
 * is an index into it, separators included. User edits go from keyDown through propose, which
 * changes one field, to commit, which asks the delegate, stores the date and sends the action.
 * typed_ gathers the digits of a part until it is complete.
 */
#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/RunLoop.h"
#include "platform/foundation/Calendar.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr double kInset = 2;

// By the leap rule February has 29 days in 2000 but 28 in 1900. The month check keeps the array
// index in range.
int daysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 31;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

const Calendar& gregorian() {
    static const Calendar calendar(Calendar::Identifier::gregorian);
    return calendar;
}

}  // namespace

HX_CLASS(DatePicker) {}

DatePicker::DatePicker() : DatePicker(Rect(0, 0, 100, 22)) {}

DatePicker::DatePicker(const Rect& frame) : Control(frame) {
    // The run loop's own clock counts from an arbitrary start; only an injected one tells the date.
    const RunLoop& loop = RunLoop::main();
    date_ = loop.clock().isReal()
                ? std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()
                : static_cast<TimeInterval>(loop.nowMs()) / 1000.0;
}

// The short numeric forms of the locales the pickers offer, with four-digit years.
std::string DatePicker::patternFor(const std::string& locale, Elements elements) {
    const bool day = elements == Elements::kYearMonthDay;
    if (locale == "en_CA") return day ? "yyyy-MM-dd" : "yyyy-MM";
    if (locale == "zh_SG") return day ? "dd/MM/yyyy" : "MM/yyyy";
    if (locale == "en_ZA") return day ? "yyyy/MM/dd" : "yyyy/MM";
    return day ? "yyyy/M/d" : "yyyy/M";
}

void DatePicker::setDatePickerElements(Elements e) {
    elements_ = e;
    // Another pattern has other parts, so an old index could name a separator or nothing.
    selected_ = -1;
    setNeedsDisplay(true);
}

void DatePicker::setLocale(std::string locale) {
    locale_ = std::move(locale);
    selected_ = -1;
    setNeedsDisplay(true);
}

// The maximum is applied last, so it wins if the bounds are crossed.
TimeInterval DatePicker::clamp(TimeInterval d) const {
    if (minDate_ && d < *minDate_) d = *minDate_;
    if (maxDate_ && d > *maxDate_) d = *maxDate_;
    return d;
}

void DatePicker::setDateValue(TimeInterval date) {
    date_ = clamp(date);
    setNeedsDisplay(true);
}

void DatePicker::setMinDate(std::optional<TimeInterval> d) {
    minDate_ = d;
    date_ = clamp(date_);
    setNeedsDisplay(true);
}

void DatePicker::setMaxDate(std::optional<TimeInterval> d) {
    maxDate_ = d;
    date_ = clamp(date_);
    setNeedsDisplay(true);
}

// Each run of equal characters becomes one part: yyyy/M/d on 5 March 2024 gives 2024, /, 3, /, 5,
// with fields at 0, 2 and 4. A doubled letter pads to two digits, and the year is printed with at
// least four.
std::vector<DatePicker::Part> DatePicker::parts() const {
    const DateComponents c = gregorian().components(date_);
    const std::string pattern = patternFor(locale_, elements_);
    std::vector<Part> out;
    for (size_t i = 0; i < pattern.size();) {
        char ch = pattern[i];
        size_t j = i;
        while (j < pattern.size() && pattern[j] == ch) ++j;
        const size_t run = j - i;
        Part part;
        if (ch == 'y' || ch == 'M' || ch == 'd') {
            part.field = ch;
            part.padded = run > 1;
            const int value = ch == 'y' ? c.year : ch == 'M' ? c.month : c.day;
            char buf[16];
            std::snprintf(buf, sizeof buf, ch == 'y' ? "%04d" : part.padded ? "%02d" : "%d", value);
            part.text = buf;
        } else {
            part.field = 0;
            part.text = pattern.substr(i, run);
        }
        out.push_back(std::move(part));
        i = j;
    }
    return out;
}

std::vector<int> DatePicker::fieldIndexes() const {
    std::vector<int> out;
    const auto all = parts();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].field) out.push_back(static_cast<int>(i));
    return out;
}

std::string DatePicker::stringValue() const {
    std::string s;
    for (const Part& p : parts()) s += p.text;
    return s;
}

void DatePicker::drawRect(const Rect&) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    if (drawsBackground_) {
        ctx->setFillColor(backgroundColor_);
        ctx->fillRect(b);
    }
    if (bordered_) {
        ctx->setStrokeColor(Color::grayColor());
        ctx->setLineWidth(1);
        ctx->strokeRect(b.insetBy(0.5, 0.5));
    }
    TextAttributes a;
    a.font = font_;
    a.foreground = textColor_;
    // The highlight needs keyboard focus as well, because selected_ survives losing it.
    const bool editing = window() && window()->firstResponder().get() == this;
    double x = b.x() + kInset;
    const auto all = parts();
    for (size_t i = 0; i < all.size(); ++i) {
        AttributedString s(all[i].text, a);
        const Size size = s.size();
        const double y = b.y() + (b.height() - size.height) / 2;
        if (editing && static_cast<int>(i) == selected_) {
            ctx->setFillColor(Color::fromRGB255(179, 215, 255));
            ctx->fillRect(Rect(x, y, size.width, size.height));
        }
        s.drawAtPoint(*ctx, Point{x, y});
        x += size.width;
    }
}

void DatePicker::mouseDown(const Event& e) {
    if (!isEnabled()) return;
    if (auto w = window()) w->makeFirstResponder(std::static_pointer_cast<Responder>(shared_from_this()));
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    TextAttributes a;
    a.font = font_;
    // This walk must use the same inset, font and widths as drawRect, or clicks would land on the
    // wrong part.
    double x = bounds().x() + kInset;
    const auto all = parts();
    int chosen = -1, last = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        const double w = AttributedString(all[i].text, a).size().width;
        if (all[i].field) {
            last = static_cast<int>(i);
            // The first field whose right edge is beyond the pointer wins, so a click on a
            // separator takes the field after it, and one past the end falls back to the last
            // field.
            if (chosen < 0 && p.x < x + w) chosen = last;
        }
        x += w;
    }
    selected_ = chosen >= 0 ? chosen : last;
    typed_.clear();
    setNeedsDisplay(true);
}

bool DatePicker::resignFirstResponder() {
    // Half-typed digits must not join those typed after the focus returns.
    typed_.clear();
    setNeedsDisplay(true);
    return Control::resignFirstResponder();
}

void DatePicker::moveSelection(int step) {
    const auto fields = fieldIndexes();
    if (fields.empty()) return;
    auto at = std::find(fields.begin(), fields.end(), selected_);
    // With nothing selected, start just outside the row, so a step forward lands on the first
    // field and a step back on the last. The clamp then stops at both ends instead of wrapping.
    int index = at == fields.end() ? (step > 0 ? -1 : static_cast<int>(fields.size())) : static_cast<int>(at - fields.begin());
    index = std::clamp(index + step, 0, static_cast<int>(fields.size()) - 1);
    selected_ = fields[static_cast<size_t>(index)];
    typed_.clear();
    setNeedsDisplay(true);
}

void DatePicker::propose(char field, int value) {
    DateComponents c = gregorian().components(date_);
    if (field == 'y') c.year = std::clamp(value, 1, 9999);
    if (field == 'M') c.month = value;
    if (field == 'd') c.day = value;
    // Keeps the date real after a month or year change: 31 January moved to February becomes the
    // 28th, or the 29th in a leap year.
    c.day = std::min(c.day, daysInMonth(c.year, c.month));
    if (auto d = gregorian().dateFromComponents(c)) commit(clamp(*d));
}

void DatePicker::commit(TimeInterval proposed) {
    double interval = 0;
    // The delegate may move the date outside the bounds, so it is clamped again afterwards. date_
    // is stored before the action goes out, so a receiver reading dateValue sees the new date.
    if (auto d = delegate_.lock()) d->datePickerCell(*this, proposed, interval);
    date_ = clamp(proposed);
    setNeedsDisplay(true);
    sendAction();
}

void DatePicker::keyDown(const Event& e) {
    if (!isEnabled()) return;
    const auto all = parts();
    if (e.keyCode == kVK_Tab || e.keyCode == kVK_RightArrow || e.keyCode == kVK_LeftArrow) {
        moveSelection(e.keyCode == kVK_LeftArrow || e.hasModifier(kModifierShift) ? -1 : 1);
        return;
    }
    // With no part chosen yet, the key first selects the first field and then acts on it below, so
    // the first digit typed is not lost.
    if (selected_ < 0 || selected_ >= static_cast<int>(all.size()) || !all[static_cast<size_t>(selected_)].field) {
        if (e.keyCode == kVK_UpArrow || e.keyCode == kVK_DownArrow || !e.characters.empty()) moveSelection(1);
        if (selected_ < 0) return;
    }
    const char field = parts()[static_cast<size_t>(selected_)].field;
    const DateComponents c = gregorian().components(date_);
    const int current = field == 'y' ? c.year : field == 'M' ? c.month : c.day;
    if (e.keyCode == kVK_UpArrow || e.keyCode == kVK_DownArrow) {
        const int step = e.keyCode == kVK_UpArrow ? 1 : -1;
        typed_.clear();
        if (field == 'y') {
            propose(field, current + step);
        } else {
            // Months and days wrap within their range, as a stepper does.
            const int top = field == 'M' ? 12 : daysInMonth(c.year, c.month);
            // Adding top keeps the remainder from going negative: January down is (1 - 1 - 1 + 12)
            // % 12 + 1 = 12, and December up is 24 % 12 + 1 = 1.
            propose(field, (current - 1 + step + top) % top + 1);
        }
        return;
    }
    if (e.characters.size() != 1 || e.characters[0] < '0' || e.characters[0] > '9') return;
    typed_ += e.characters;
    const int value = std::stoi(typed_);
    const size_t width = field == 'y' ? 4 : 2;
    if (field == 'y') {
        // A year waits for its fourth digit, while months and days are proposed digit by digit; a
        // leading zero proposes nothing yet.
        if (typed_.size() == width) propose(field, value);
    } else if (value >= 1) {
        propose(field, std::min(value, field == 'M' ? 12 : daysInMonth(c.year, c.month)));
    }
    // A part is done when full or when one more digit could only overflow it.
    const int top = field == 'M' ? 12 : 31;
    // Typing 2 as a month finishes it, since 20 exceeds 12, while 1 waits for a possible 10, 11 or
    // 12. For days, 3 waits and 4 finishes.
    if (typed_.size() >= width || (field != 'y' && value * 10 > top)) {
        typed_.clear();
        moveSelection(1);
    } else {
        setNeedsDisplay(true);
    }
}

}  // namespace platform
