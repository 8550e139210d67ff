/*
 * Lets the user enter one date or a range, by typing into date fields or by picking days in a
 * drop-down calendar. The dates live twice, as the texts startDate_ and endDate_ and as the values
 * of the fields dp_ and dp2_, and each way of changing them updates both sides. Texts set before
 * onInitialize are only stored and then seed the fields it creates. A click on the button builds a
 * new drop list with a calendar showing the current texts, and the calendar's choice returns
 * through clickDate. Edits in a field arrive in datePickerCell, which may run the page's script.
 */
#include "containers/ZEUIDatePicker.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

#include "containers/CalendarDate.h"
#include "containers/ZEUICalendarEx.h"
#include "controls/ZEUIComboBoxDropList.h"
#include "controls/ZEUILabel.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/layer/Transition.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "widgets/ZEWStyleSheet.h"

namespace containers {

namespace {

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::TimeInterval;

TimeInterval now() {
    return static_cast<TimeInterval>(CalendarNowMs()) / 1000.0;
}

// The leading integer of a text, as a number field reads it: spaces, a sign, digits; 0 for none.
int64_t integerValue(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    // One sign at most is read, so "+-3" stops at the second sign and gives 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        // Checked before the multiplication, so v * 10 + 9 still fits. A longer number ends at the
        // largest or smallest int64_t, and callers must limit it before calculating with it.
        if (v > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;
        v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

// Works byte by byte and keeps the length, so a position found in the result is also valid in the
// original text.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const platform::Calendar& gregorian() {
    static const platform::Calendar calendar(platform::Calendar::Identifier::gregorian);
    return calendar;
}

}  // namespace

ZEUIDatePicker::ZEUIDatePicker() {
    setTagname(std::string("datepicker"));
    appearance().setFontsize(13);
    // The current year is only the starting value. The fields take their limits when they are
    // created, so another maxYear has to be set before onInitialize.
    maxYear = gregorian().components(now()).year;
}

ZEUIDatePicker::~ZEUIDatePicker() {
    // The list floats in a window of its own, so it is hidden here before its owner goes away.
    if (dropList_) dropList_->show(false);
}

// ---- texts and moments

std::string ZEUIDatePicker::stringFromDate(TimeInterval date, const std::string& format) {
    return platform::DateFormatter(format).stringFromDate(date);
}

std::optional<TimeInterval> ZEUIDatePicker::dateFromString(const std::string& text, const std::string& format) {
    auto date = platform::DateFormatter(format).dateFromString(text);
    // A format of the page's can read years the fields and the calendar cannot show.
    if (!date || !std::isfinite(*date)) return std::nullopt;
    // Accepts years 1 to 9999 of the current era, the range that still fits an eight-digit
    // yyyymmdd number.
    const platform::DateComponents c = gregorian().components(*date);
    if (c.era != 1 || c.year < 1 || c.year > 9999) return std::nullopt;
    return date;
}

std::optional<TimeInterval> ZEUIDatePicker::addMonths(TimeInterval date, int64_t months) {
    platform::DateComponents c = gregorian().components(date);
    // Counts months from year 0, so that a carry over the year needs no special case. March 2024
    // is 2024 * 12 + 2 = 24290; three months back is 24287, which divides into year 2023 and
    // remainder 11, so December 2023.
    const int64_t total = int64_t{c.year} * 12 + (c.month - 1);
    // The limit comes before the addition, which a saturated count from integerValue could
    // otherwise overflow.
    if (months > 12 * 10000 || months < -12 * 10000) return std::nullopt;
    const int64_t moved = total + months;
    const int64_t year = moved / 12, month = moved % 12 + 1;
    if (year < 1 || year > 9999) return std::nullopt;
    c.year = static_cast<int>(year);
    c.month = static_cast<int>(month);
    // The day is cut to the length of the new month: 31 January 2024 plus one month gives 29
    // February.
    c.day = std::min<int>(c.day, CalendarDaysInMonth(year, month));
    return gregorian().dateFromComponents(c);
}

std::optional<TimeInterval> ZEUIDatePicker::dateFromText(const std::string& text, const std::string& dayFormat) {
    const std::string folded = lower(text);
    // The word may stand anywhere, in any case; what comes before it is ignored.
    if (const size_t at = folded.find("today()"); at != std::string::npos) {
        if (folded == "today()") return now();
        const std::string rest = text.substr(at + 7);
        if (rest.empty()) return now();
        // The last character is the unit and the rest is the count. "today()+3m" leaves "+3m", so
        // 3 months are added, and "today()-1y" goes back 12 months.
        const int64_t count = integerValue(std::string_view(rest).substr(0, rest.size() - 1));
        const char unit = static_cast<char>(std::tolower(static_cast<unsigned char>(rest.back())));
        if (unit == 'm') return addMonths(now(), count);
        // Years are limited before being multiplied by 12, again because the count may be
        // saturated.
        if (unit == 'y') return count > 10000 || count < -10000 ? std::nullopt : addMonths(now(), count * 12);
        return now();
    }
    return dateFromString(text, dayFormat);
}

int64_t ZEUIDatePicker::dateIntFromString(const std::string& text) const {
    auto date = dateFromString(text, textFormat());
    if (!date) return 0;
    const platform::DateComponents c = gregorian().components(*date);
    // 5 March 2024 becomes 20240305. No readable date can give 0, so callers take 0 as "no date".
    return int64_t{c.year} * 10000 + c.month * 100 + c.day;
}

std::optional<TimeInterval> ZEUIDatePicker::dateFromInt(int64_t yyyymmdd) {
    // The range check turns away 0 and negative numbers as well as anything after the last day of
    // year 9999.
    if (yyyymmdd < 10101 || yyyymmdd > 99991231) return std::nullopt;
    return dateFromString(std::to_string(yyyymmdd), "yyyyMMdd");
}

// ---- properties

void ZEUIDatePicker::setStartDate(Text text) {
    // The text is kept even when it cannot be read; the field then simply keeps its date.
    startDate_ = std::move(text);
    if (dp_ && startDate_)
        if (auto d = dateFromString(*startDate_)) dp_->setDateValue(*d);
}

void ZEUIDatePicker::setEndDate(Text text) {
    // The second field exists only for a range, so otherwise the text is just stored.
    endDate_ = std::move(text);
    if (dp2_ && endDate_)
        if (auto d = dateFromString(*endDate_)) dp2_->setDateValue(*d);
}

void ZEUIDatePicker::setDateStyle(int64_t style) {
    dateStyle_ = style;
    // Style 0 shows the full date and any other value only year and month. The texts are then
    // written again from the fields, so they match what the fields hold.
    const auto elements = style == 0 ? platform::DatePicker::Elements::kYearMonthDay
                                     : platform::DatePicker::Elements::kYearMonth;
    if (dp_) {
        dp_->setDatePickerElements(elements);
        startDate_ = stringFromDate(dp_->dateValue());
    }
    if (dp2_) {
        dp2_->setDatePickerElements(elements);
        endDate_ = stringFromDate(dp2_->dateValue());
    }
}

void ZEUIDatePicker::propertyDidChange(std::string_view key) {
    ZEUIView::propertyDidChange(key);
    if (key == "backcolor" || key == "forecolor" || key == "fontsize") {
        // Before onInitialize, or without a range, some of these are null and are skipped.
        for (const auto& field : {dp_, dp2_})
            if (field) styleField(*field);
        if (text_) {
            text_->appearance().backcolor = appearance().backcolor;
            text_->appearance().forecolor = appearance().forecolor;
            text_->setNeedsDisplay(true);
        }
    }
}

void ZEUIDatePicker::styleField(platform::DatePicker& field) const {
    const auto& a = appearance();
    // An unset colour leaves the field's own. A size of 0 or less falls back to 13, the size the
    // constructor sets.
    if (a.backcolor) field.setBackgroundColor(*a.backcolor);
    if (a.forecolor) field.setTextColor(*a.forecolor);
    field.setFont(field.font().withSize(a.fontsize > 0 ? a.fontsize : 13));
}

// ---- building

std::shared_ptr<platform::DatePicker> ZEUIDatePicker::addDatePicker(const Text& text) {
    auto field = std::make_shared<platform::DatePicker>();
    field->setDatePickerStyle(platform::DatePicker::Style::kTextField);
    field->setBordered(false);
    field->setDrawsBackground(true);
    field->setDatePickerElements(dateStyle_ == 0 ? platform::DatePicker::Elements::kYearMonthDay
                                                 : platform::DatePicker::Elements::kYearMonth);
    // minYear and maxYear are read only here, so changing them later does not move the limits of
    // an existing field.
    field->setMinDate(dateFromString(std::to_string(minYear) + "/01/01"));
    field->setMaxDate(dateFromString(std::to_string(maxYear) + "/12/31"));
    // Without a readable text the field keeps its own initial date, which onInitialize then copies
    // back into the stored text.
    if (text)
        if (auto d = dateFromString(*text)) field->setDateValue(*d);
    field->setDelegate(std::dynamic_pointer_cast<platform::DatePickerCellDelegate>(shared_from_this()));
    static const char* const kLocales[] = {"en_CA", "zh_SG", "en_ZA"};
    // A dateFormat of 0, 1 or 2 picks the locale at that index; any other number leaves the
    // field's default and never indexes outside the table.
    if (dateFormat >= 0 && dateFormat <= 2) field->setLocale(kLocales[dateFormat]);
    styleField(*field);
    addSubview(field);
    return field;
}

void ZEUIDatePicker::onInitialize() {
    dp_ = addDatePicker(startDate_);
    startDate_ = stringFromDate(dp_->dateValue());
    if (isRange()) {
        dp2_ = addDatePicker(endDate_);
        endDate_ = stringFromDate(dp2_->dateValue());
        text_ = std::make_shared<controls::ZEUILabel>();
        text_->setTitle(std::string("至"));
        text_->appearance().setFontsize(appearance().fontsize);
        text_->appearance().backcolor = appearance().backcolor;
        text_->appearance().forecolor = appearance().forecolor;
        addSubview(text_);
    }
    // The widget needs a backing layer before the hover layer can be added to it.
    setWantsLayer(true);
    hoverLayer_ = std::make_shared<platform::Layer>();
    hoverLayer_->setFrame(bounds());
    // This action animates each later change of the background colour, so mouseEntered and
    // mouseExited only have to set a colour to make it slide in from the left.
    hoverLayer_->setAction("backgroundColor", platform::Transition::transition(platform::TransitionType::kMoveIn,
                                                                              platform::TransitionSubtype::kFromLeft));
    if (auto layer = this->layer()) layer->addSublayer(hoverLayer_);
    setLayout();
}

void ZEUIDatePicker::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    setLayout();
}

// The fields start 1 point inside the top and left edges and reach voffset points below the bottom.
void ZEUIDatePicker::setLayout() {
    if (hoverLayer_) hoverLayer_->setFrame(bounds());
    // setFrame may come before onInitialize, when there are no fields to place; onInitialize
    // therefore ends with its own call.
    if (!dp_) return;
    const Rect b = bounds();
    const double v = static_cast<double>(voffset);
    // For a height of 24 and a voffset of 2 the fields are 25 high: from 1 to 26, two points below
    // the bottom.
    const double h = std::max(0.0, b.height() - 1 + v);
    if (!isRange()) {
        dp_->setFrame(Rect(1, 1, std::max(0.0, b.width() - 1 - kButtonWidth), h));
        return;
    }
    // What the button and the label leave is split into two equal whole-point widths. If 161
    // points are left, each field gets 80.
    const double c = std::max(0.0, std::trunc((b.width() - kButtonWidth - kLabelWidth) / 2));
    dp_->setFrame(Rect(1, 1, c, h));
    if (text_) text_->setFrame(Rect(1 + c, 1, kLabelWidth, std::max(0.0, b.height() - 0.5)));
    if (dp2_) dp2_->setFrame(Rect(1 + c + kLabelWidth, 1, c, h));
}

// ---- drawing

Rect ZEUIDatePicker::buttonRect() const {
    const Rect b = bounds();
    return Rect(b.width() - kButtonWidth, 0, kButtonWidth, b.height());
}

void ZEUIDatePicker::drawRect(const Rect&) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    const double bw = kButtonWidth, x0 = b.width() - bw;
    // Both colours are needed for a gradient; with one missing only the arrow and the border are
    // drawn.
    if (dropdownstartingcolor && dropdownendingcolor) {
        platform::Gradient gradient(*dropdownstartingcolor, *dropdownendingcolor);
        if (dropDownButtonRound) {
            // Only the right-hand corners are rounded, since the left side adjoins the field. The
            // shape has a fixed height and does not follow the bounds.
            platform::BezierPath path;
            path.moveTo({x0, 0});
            path.lineTo({x0 + bw - 4, 0});
            path.curveTo({x0 + bw - 1, 3}, {x0 + bw - 3, 0}, {x0 + bw - 2, 1});
            path.lineTo({x0 + bw - 1, 16});
            path.curveTo({x0 + bw - 4, 19}, {x0 + bw - 1, 17}, {x0 + bw - 2, 18});
            path.lineTo({x0, 19});
            path.close();
            gradient.drawInPath(*ctx, path, 90);
        } else {
            gradient.drawInRect(*ctx, Rect(x0, 0, bw, 20), 90);
        }
    }
    // The arrow takes the label colour, else the text colour.
    const double cx = x0 + bw / 2, cy = b.height() / 2 - 3;
    ctx->setFillColor(dropdownlabelcolor.value_or(appearance().forecolor.value_or(Color::blackColor())));
    platform::BezierPath::polyline({{cx - 4, cy}, {cx + 4, cy}, {cx, cy + 6}}, true).fill(*ctx);
    if (const auto& border = appearance().bordercolor) {
        ctx->setStrokeColor(*border);
        ctx->setLineWidth(1);
        // The border is extended by voffset as well, so it encloses the fields where they reach
        // below the bounds.
        ctx->strokeRect(Rect(b.x(), b.y(), b.width(), b.height() + static_cast<double>(voffset)));
    }
}

// ---- the drop list

void ZEUIDatePicker::mouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    const Rect r = buttonRect();
    // The far edges belong to the neighbours.
    if (p.x >= r.x() && p.x < r.maxX() && p.y >= r.y() && p.y < r.maxY()) onButtonClick();
}

void ZEUIDatePicker::setWssForCalendar() {
    if (!calendar_) return;
    auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    if (!host || !host->wstylesheet) return;
    // The style path starts with the widget's tag name, so an unrenamed picker uses
    // "datepicker.calendar".
    host->wstylesheet->setWSSForObjectWithStrTagPath(calendar_.get(), tagname().value_or("datepicker") + ".calendar");
}

void ZEUIDatePicker::createDropList() {
    calendar_ = std::make_shared<ZEUICalendarEx>();
    // The calendar keeps its delegate as a weak pointer, so the picker can own the calendar
    // without a cycle.
    calendar_->setDelegate(std::dynamic_pointer_cast<ZEUICalendarDelegate>(shared_from_this()));
    dropList_ = std::make_shared<controls::ZEUIComboBoxDropList>();
    dropList_->hiddenOnLoseKey = true;
    dropList_->impDropList = calendar_;
    // Texts that give no date are skipped, and the calendar then keeps its own default for that
    // side.
    if (startDate_)
        if (int64_t d = dateIntFromString(*startDate_)) calendar_->setStartDate(d);
    if (endDate_)
        if (int64_t d = dateIntFromString(*endDate_)) calendar_->setEndDate(d);
    // The frame is set before the list is attached, and onButtonClick later applies the same frame
    // to the panel.
    dropList_->frame = calcPopupPosition();
    dropList_->attechDropList();
    setWssForCalendar();
}

Rect ZEUIDatePicker::calcPopupPosition() const {
    const double height = kDropListHeight, width = isRange() ? 600 : 300;
    // Without a window the rectangle is empty and the list is placed from the screen's origin.
    auto w = window();
    // Screen coordinates grow downward here: S is the widget's rectangle on the screen.
    const Rect S = w ? w->convertRectToScreen(convertRectToView(bounds(), nullptr)) : Rect();
    const platform::Screen screen = platform::Screen::mainScreen();
    // The widget's height is taken off once more as a margin. With the screen ending at 1080 and a
    // widget 24 high ending at 724, a list of up to 332 points opens below and a taller one above.
    const double room = screen.frame.maxY() - S.maxY() - frame().height() - height;
    double y = room < 0 ? S.y() - height : S.maxY();
    double x = S.x();
    const Rect v = screen.visibleFrame;
    // Pushes the list back into the visible area: with a right edge of 1440 and a width of 300, x
    // is at most 1140. The right and bottom checks come last, so they win if the list does not fit
    // at all.
    if (x < v.x()) x = v.x();
    if (x + width > v.maxX()) x = v.maxX() - width;
    if (y < v.y()) y = v.y();
    if (y + height > v.maxY()) y = v.maxY() - height;
    return Rect(x, y, width, height);
}

void ZEUIDatePicker::onButtonClick() {
    // The old list is hidden before it is dropped. Building a new one on each click gives it the
    // current dates, range width and screen position.
    if (dropList_) dropList_->show(false);
    dropList_.reset();
    createDropList();
    if (auto panel = dropList_->floatWnd()) panel->setFrame(dropList_->frame, true, false);
    dropList_->show(true);
    if (auto panel = dropList_->floatWnd())
        if (auto w = window()) {
            // The panel takes the level of the picker's window before it is brought to the front,
            // so the two are ordered within the same level.
            panel->setLevel(w->level());
            panel->orderFront();
        }
}

bool ZEUIDatePicker::dropListShown() const {
    // The list object outlives its hiding, so its existence proves nothing and the window itself
    // is asked.
    return dropList_ && dropList_->floatWnd() && dropList_->floatWnd()->isVisible();
}

bool ZEUIDatePicker::clickDate(int64_t selectCount, int64_t startDate, int64_t endDate) {
    if (selectCount <= 0) return false;
    // In a range the first click is only half the choice. Returning false leaves the fields
    // unchanged and the list open until the second day is picked.
    if (selectCount == 1 && isRange()) return false;
    if (dp_)
        if (auto d = dateFromInt(startDate)) {
            // The text is read back from the field, not built from the number, so it matches the
            // date the field really holds.
            dp_->setDateValue(*d);
            startDate_ = stringFromDate(dp_->dateValue());
        }
    if (isRange() && dp2_)
        if (auto d = dateFromInt(endDate)) {
            dp2_->setDateValue(*d);
            endDate_ = stringFromDate(dp2_->dateValue());
        }
    if (dropList_) dropList_->show(false);
    return true;
}

void ZEUIDatePicker::datePickerCell(platform::DatePicker& picker, TimeInterval& proposedDate, double&) {
    // The delegate serves both fields, and any picker other than the first counts as the end date.
    const bool first = &picker == dp_.get();
    Text& stored = first ? startDate_ : endDate_;
    const std::string text = stringFromDate(proposedDate);
    // A change that the text format does not show ends here, so the script runs only when the
    // stored text differs.
    if (stored == text) return;
    stored = text;
    if (!excuteScript || excuteScript->empty()) return;
    // The new text is already stored and the focus widget set when the script starts, so a script
    // that reads the date gets the new one.
    if (auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page())) host->setDefaultFocusWidget(name());
    executeScript(*excuteScript);
}

// ---- hover and styles

void ZEUIDatePicker::mouseEntered(const platform::Event&) {
    if (hoverLayer_) hoverLayer_->setBackgroundColor(slideHoverColor);
}

void ZEUIDatePicker::mouseExited(const platform::Event&) {
    if (hoverLayer_) hoverLayer_->setBackgroundColor(slideHoverColorDisappear);
}

void ZEUIDatePicker::viewDidSetFrameStyle() {
    // The calendar exists only after the first click on the button; until then there is nothing to
    // restyle.
    if (!calendar_) return;
    setWssForCalendar();
    calendar_->setNeedsDisplay(true);
}

HX_CLASS(ZEUIDatePicker) {
    // startDate, endDate and dateStyle go through their setters, so that writing them also updates
    // the fields. Those declared by member pointer alone have no such step here.
    c.declare({
        property("dateCount", &ZEUIDatePicker::dateCount),
        property("dateFormat", &ZEUIDatePicker::dateFormat),
        property("minYear", &ZEUIDatePicker::minYear),
        property("maxYear", &ZEUIDatePicker::maxYear),
        property("yearMonthDayFormat", &ZEUIDatePicker::yearMonthDayFormat),
        property("yearMonthFormat", &ZEUIDatePicker::yearMonthFormat),
        property("excuteScript", &ZEUIDatePicker::excuteScript).script(),
        property("dropdownstartingcolor", &ZEUIDatePicker::dropdownstartingcolor),
        property("dropdownendingcolor", &ZEUIDatePicker::dropdownendingcolor),
        property("dropdownlabelcolor", &ZEUIDatePicker::dropdownlabelcolor),
        property("slideHoverColor", &ZEUIDatePicker::slideHoverColor),
        property("slideHoverColorDisappear", &ZEUIDatePicker::slideHoverColorDisappear),
        property("dropDownButtonRound", &ZEUIDatePicker::dropDownButtonRound),
        property("voffset", &ZEUIDatePicker::voffset),
        property("dateStyle", &ZEUIDatePicker::dateStyle, &ZEUIDatePicker::setDateStyle),
        property(
            "startDate", [](ZEUIDatePicker& p) { return p.startDate(); },
            [](ZEUIDatePicker& p, std::optional<std::string> t) { p.setStartDate(std::move(t)); }),
        property(
            "endDate", [](ZEUIDatePicker& p) { return p.endDate(); },
            [](ZEUIDatePicker& p, std::optional<std::string> t) { p.setEndDate(std::move(t)); }),
        method("onButtonClick", &ZEUIDatePicker::onButtonClick),
    });
}

}  // namespace containers
