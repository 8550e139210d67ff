#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "containers/ZEUICalendarDelegate.h"
#include "platform/foundation/TimeZone.h"
#include "platform/graphics/Color.h"
#include "platform/ui/DatePicker.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Layer;
}
namespace controls {
class ZEUIComboBoxDropList;
class ZEUILabel;
}  // namespace controls

namespace containers {

class ZEUICalendarEx;

// The page widget "datepicker": one date field, or two joined by "至" for a range, with a drop-down
// button that opens the two-panel calendar in a floating list. Dates go to and from the page as texts
// in a configurable format; "today()" with a month or year offset names a day relative to now. A user
// edit in a field runs the page script; a pick from the calendar does not.
class ZEUIDatePicker : public widgets::ZEUIView,
                       public ZEUICalendarDelegate,
                       public platform::DatePickerCellDelegate {
    HX_OBJECT(widgets::ZEUIView)
  public:
    using OptColor = std::optional<platform::Color>;
    static constexpr double kDropListHeight = 390;
    static constexpr double kButtonWidth = 18;
    static constexpr double kLabelWidth = 16;

    ZEUIDatePicker();
    ~ZEUIDatePicker() override;

    // ---- page properties
    int64_t dateCount = 0;
    int64_t dateFormat = 0;
    int64_t minYear = 1990;
    int64_t maxYear = 0;  // the current year, set at creation
    Text yearMonthDayFormat, yearMonthFormat, excuteScript;
    OptColor dropdownstartingcolor, dropdownendingcolor, dropdownlabelcolor;
    OptColor slideHoverColor, slideHoverColorDisappear;
    bool dropDownButtonRound = false;
    int64_t voffset = 1;

    int64_t dateStyle() const { return dateStyle_; }
    void setDateStyle(int64_t style);
    const Text& startDate() const { return startDate_; }
    void setStartDate(Text text);
    const Text& endDate() const { return endDate_; }
    void setEndDate(Text text);
    bool isRange() const { return dateCount != 1; }

    // ---- texts and moments
    static std::string stringFromDate(platform::TimeInterval date, const std::string& format);
    static std::optional<platform::TimeInterval> dateFromString(const std::string& text, const std::string& format);
    std::string dayFormat() const { return yearMonthDayFormat.value_or("yyyy/MM/dd"); }
    std::string monthFormat() const { return yearMonthFormat.value_or("yyyy/MM"); }
    // The format of texts: the month format in style 1, else the day format.
    std::string textFormat() const { return dateStyle_ == 1 ? monthFormat() : dayFormat(); }
    std::string stringFromDate(platform::TimeInterval date) const { return stringFromDate(date, textFormat()); }
    // yyyymmdd of a text in the text format (day 1 for a month format); 0 when it does not parse.
    int64_t dateIntFromString(const std::string& text) const;
    // "today()" with an optional offset ("+2y", "-3m"), else a text in the day format.
    std::optional<platform::TimeInterval> dateFromString(const std::string& text) const {
        return dateFromText(text, dayFormat());
    }
    // The same with the day format given; every answer lies in the years 1 ... 9999.
    static std::optional<platform::TimeInterval> dateFromText(const std::string& text, const std::string& dayFormat);
    static std::optional<platform::TimeInterval> dateFromInt(int64_t yyyymmdd);
    // Now moved by whole months, the day kept within the target month; none outside the years 1 ... 9999.
    static std::optional<platform::TimeInterval> addMonths(platform::TimeInterval date, int64_t months);

    // ---- parts (null before onInitialize)
    const std::shared_ptr<platform::DatePicker>& firstField() const { return dp_; }
    const std::shared_ptr<platform::DatePicker>& secondField() const { return dp2_; }
    const std::shared_ptr<ZEUICalendarEx>& calendar() const { return calendar_; }
    const std::shared_ptr<controls::ZEUIComboBoxDropList>& dropList() const { return dropList_; }
    bool dropListShown() const;
    platform::Rect buttonRect() const;
    // Where the list goes: below the widget, above it near the screen's bottom, kept on the screen.
    platform::Rect calcPopupPosition() const;

    void onButtonClick();
    bool clickDate(int64_t selectCount, int64_t startDate, int64_t endDate) override;
    void datePickerCell(platform::DatePicker& picker, platform::TimeInterval& proposedDate,
                        double& proposedTimeInterval) override;

    void onInitialize() override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void viewDidSetFrameStyle() override;

  protected:
    void propertyDidChange(std::string_view key) override;

  private:
    std::shared_ptr<platform::DatePicker> addDatePicker(const Text& text);
    void styleField(platform::DatePicker& field) const;
    void setLayout();
    void createDropList();
    void setWssForCalendar();

    int64_t dateStyle_ = 0;
    Text startDate_, endDate_;
    std::shared_ptr<platform::DatePicker> dp_, dp2_;
    std::shared_ptr<controls::ZEUILabel> text_;
    std::shared_ptr<controls::ZEUIComboBoxDropList> dropList_;
    std::shared_ptr<ZEUICalendarEx> calendar_;
    std::shared_ptr<platform::Layer> hoverLayer_;
};

}  // namespace containers
