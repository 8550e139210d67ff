#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Timer;
}

namespace containers {

class ZEUICalendarDelegate;

// The narrow strip at the calendar's right edge: a ruler of years beside the twelve months of the
// shown year; a click picks a year or a month and tells the target.
class ZEUICalendarYear : public platform::View {
    HX_OBJECT(platform::View)
  public:
    bool isFlipped() const override { return true; }
    void setTarget(const std::weak_ptr<platform::Object>& target, std::string action) {
        target_ = target;
        action_ = std::move(action);
    }
    // Stores today; with the flag the strip scrolls back to today's year.
    void setTodayDate(int64_t today, bool resetYear);
    void setCalendarDate(int64_t date);
    int64_t calendarDay() const { return calendarDay_; }
    int64_t selectYear() const { return selectYear_; }
    int64_t offset() const { return nOffset_; }
    platform::Rect rectYear() const { return rectYear_; }
    platform::Rect rectMonth() const { return rectMonth_; }
    int64_t minYear = 1900, maxYear = 2100;
    platform::Color backcolor = platform::Color::whiteColor(), forecolor = platform::Color::blackColor();
    platform::Color todaybackcolor = platform::Color::redColor(), todayforecolor = platform::Color::whiteColor();
    platform::Color yearbackcolor = platform::Color::fromRGB255(230, 230, 230);
    platform::Color monthbackcolor = platform::Color::fromRGB255(204, 204, 204);
    platform::Color curyearbackcolor = platform::Color::fromRGB255(204, 204, 204);
    platform::Color curmonthbackcolor = platform::Color::whiteColor();

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;

  private:
    void send();
    std::weak_ptr<platform::Object> target_;
    std::string action_;
    platform::Rect rectYear_, rectMonth_;
    int64_t today_ = 0, calendarDay_ = 0, firstYear_ = 0, firstYearPos_ = 0, nOffset_ = 0, selectYear_ = 0;
};

// A self-drawn column of month blocks scrolling continuously between minYear and maxYear, with the
// year strip at its right edge, a "今" mark that scrolls back to today and, while a start day is chosen,
// an "开" mark with a delete box. Clicked days go to the delegate.
class ZEUICalendar : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    static constexpr double kBlockWidth = 172, kBlockHeight = 180, kStripWidth = 65;

    ZEUICalendar();
    ~ZEUICalendar() override;

    static int64_t getCurrentDay();
    int64_t today() const { return today_; }
    int64_t offset() const { return nOffset_; }
    int64_t startDate() const { return startDate_; }
    int64_t endDate() const { return endDate_; }
    int64_t selectCount() const { return selectCount_; }
    int64_t hoverDate() const { return hoverDate_; }
    bool showDelDate() const { return showDelDate_; }
    bool animating() const { return scrollTimer_ != nullptr; }
    int64_t minYear() const { return minYear_; }
    void setMinYear(int64_t y);
    int64_t maxYear() const { return maxYear_; }
    void setMaxYear(int64_t y);
    void setDelegate(const std::shared_ptr<ZEUICalendarDelegate>& d) { delegate_ = d; }
    const std::shared_ptr<ZEUICalendarYear>& viewYear() const { return viewYear_; }
    const std::vector<std::pair<platform::Rect, int64_t>>& cells() const { return rectDate_; }
    platform::Rect rectToday() const { return rectToday_; }
    platform::Rect rectStartDate() const { return rectStartDate_; }
    platform::Rect rectDelDate() const { return rectDelDate_; }

    // Scrolls (in ticks of 10 ms) so that the date's month is at the top; 0 for today.
    void scrollToSelectDay(int64_t date);
    void doSelectYear();

    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void drawRect(const platform::Rect& dirty) override;
    void mouseUp(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;

    platform::Color seperatecolor = platform::Color::fromRGB255(204, 204, 204);
    platform::Color todaybackcolor = platform::Color::redColor();
    platform::Color todayforecolor = platform::Color::whiteColor();
    platform::Color beginbackcolor = platform::Color::fromRGB255(255, 128, 0);
    platform::Color beginforecolor = platform::Color::blackColor();
    platform::Color deleteiconcolor = platform::Color::blackColor();
    platform::Color hoverbackcolor = platform::Color::fromRGB255(108, 178, 255);

  private:
    void drawCalendarForDate(int64_t firstDay, const platform::Rect& r);
    void scrollCalendar(bool reset);
    void stopScroll();
    void setCalendarYearProperty();
    platform::Color forecolor() const;

    int64_t today_ = 0;
    int64_t nOffset_ = 0, selectOffet_ = 0;
    double selectStep_ = 0;
    std::shared_ptr<ZEUICalendarYear> viewYear_;
    platform::Rect rectToday_, rectStartDate_, rectDelDate_;
    std::vector<std::pair<platform::Rect, int64_t>> rectDate_;
    int64_t hoverDate_ = 0, startDate_ = 0, endDate_ = 0, selectCount_ = 0;
    bool showDelDate_ = false;
    int64_t minYear_ = 1900, maxYear_ = 2100;
    std::weak_ptr<ZEUICalendarDelegate> delegate_;
    std::shared_ptr<platform::Timer> scrollTimer_;
};

}  // namespace containers
