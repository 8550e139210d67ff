#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "widgets/ZEUIView.h"

namespace containers {

class ZEUICalendarDelegate;

// The drop-down calendar of the date picker: one panel (300 wide or less) or two side by side, the left
// choosing the start day and the right the end day; each day shows its number, its lunar name or
// festival and a "休"/"班" mark, and a panel switches between days, months, years and decades.
class ZEUICalendarEx : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    enum Type : int64_t { kDays = 0, kMonths = 1, kYears = 2, kDecades = 3 };

    ZEUICalendarEx();

    int64_t startDate() const { return startDate_; }
    int64_t endDate() const { return endDate_; }
    // Also opens the panel on the date's month.
    void setStartDate(int64_t d);
    void setEndDate(int64_t d);
    int64_t selectCount() const { return selectCount_; }
    void setDelegate(const std::shared_ptr<ZEUICalendarDelegate>& d) { delegate_ = d; }
    int64_t calendarType(int panel) const { return calendarType_[panel]; }
    int64_t selectDay(int panel) const { return selectDay_[panel]; }
    int64_t today() const { return today_; }

    // Today from the main run loop's clock, local time.
    static int64_t getCurrentDay();
    // The first day of the month that many years and months away.
    static int64_t getSelectDay(int64_t date, int64_t years, int64_t months);
    static int64_t getLastDayInMonth(int64_t firstDay);
    // The six-week grid of a month: column 0 always a Sunday, a month starting on Sunday preceded by a
    // full week. Computed by date arithmetic, so daylight-saving changes cannot shift it.
    static std::vector<int64_t> getDatesInMonth(int64_t firstDay);

    // Cells of a panel as last drawn: rectangle and value.
    const std::vector<std::pair<platform::Rect, int64_t>>& cells(int panel) const { return rectDate_[panel]; }
    platform::Rect todayButton(int panel) const { return rectToday_[panel]; }

    void drawRect(const platform::Rect& dirty) override;
    void mouseUp(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;

    // Colours, by their style names.
    platform::Color forecolor() const;
    platform::Color seperatecolor = platform::Color::fromRGB255(204, 204, 204);
    platform::Color todaybackcolor = platform::Color::redColor();
    platform::Color todayforecolor = platform::Color::whiteColor();
    platform::Color beginbackcolor = platform::Color::fromRGB255(255, 128, 0);
    platform::Color beginforecolor = platform::Color::blackColor();
    platform::Color endbackcolor = platform::Color::fromRGB255(0, 128, 64);
    platform::Color endforecolor = platform::Color::whiteColor();
    platform::Color hoverbackcolor = platform::Color::fromRGB255(108, 178, 255);
    platform::Color hoverforecolor = platform::Color::whiteColor();
    platform::Color workdaybackcolor = platform::Color::fromRGB255(61, 85, 109);
    platform::Color weekendbackcolor = platform::Color::fromRGB255(234, 130, 116);
    platform::Color leavebackcolor = platform::Color::fromRGB255(138, 193, 27);

  private:
    int panelAt(const platform::Point& p) const { return p.x > 300 ? 1 : 0; }
    void drawFrame(int p, const platform::Rect& r, bool monthArrows);
    void drawCalendarForDate(int p, const platform::Rect& r);
    void drawCalendarForMonth(int p, const platform::Rect& r);
    void moveYears(int p, int64_t sign);

    // A day of a panel's month grid as last drawn: what it shows, read once per month (and holiday
    // table), and its two texts laid out in the colour they were last drawn in.
    struct DayCell {
        int64_t day = 0;
        std::string lunar;
        bool festival = false;
        int64_t leave = 0;
        bool laidOut = false;
        uint32_t colour = 0;
        platform::AttributedString number, lunarText;
    };
    struct MonthGrid {
        int64_t first = 0;  // the month's first day
        uint64_t holidays = 0;
        std::vector<DayCell> days;
    };
    // The grid of the month of day `d` for panel `p`, read again when the month or the table changes.
    std::vector<DayCell>& monthGrid(int p, int64_t d);

    int64_t today_ = 0;
    int64_t selectCount_ = 0;
    std::array<int64_t, 2> calendarType_{0, 0};
    std::array<int64_t, 2> selectDay_{0, 0};
    std::array<platform::Rect, 2> rectToday_{}, rectLastYear_{}, rectLastMonth_{}, rectNextMonth_{},
        rectNextYear_{}, rectMonth_{}, rectYear_{}, rectDecade_{};
    std::array<std::vector<std::pair<platform::Rect, int64_t>>, 2> rectDate_;
    std::array<int64_t, 2> hoverDate_{0, 0}, hoverRect_{0, 0};
    int64_t startDate_ = 0, endDate_ = 0;
    std::weak_ptr<ZEUICalendarDelegate> delegate_;
    std::array<MonthGrid, 2> grids_;
};

}  // namespace containers
