#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Color.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Timer;
}

namespace containers {

// The page widget "yearpicker": the years minYear ... maxYear as a strip of 20-point rows beside a
// ruler; the year in the band across the middle is selectYear. Wheel, click and held press scroll it
// with animation; its timers run in every common run-loop mode, so they fire on ordinary pages and in
// modal panels alike.
class ZEUIYearPicker : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    ZEUIYearPicker();
    ~ZEUIYearPicker() override;

    int64_t selectYear() const { return selectYear_; }
    // Only stores the year.
    void setSelectYear(int64_t y) { selectYear_ = y; }
    int64_t minYear() const { return minYear_; }
    void setMinYear(int64_t y) { minYear_ = y; }
    int64_t maxYear() const { return maxYear_; }
    void setMaxYear(int64_t y) { maxYear_ = y; }
    int64_t curYear() const { return curYear_; }
    int64_t offset() const { return nOffset_; }
    bool animating() const { return scrolltimer_ != nullptr; }

    // Today as yyyymmdd from the main run loop's clock, local time.
    static int64_t getCurrentDay();
    // Puts the year in the band at once.
    void setYear(int64_t year);
    void setOffset(int64_t points);
    // Scrolls the year into the band in about 20 ticks of 10 ms.
    void scrollToYear(int64_t year);

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;

    platform::Color todaybackcolor = platform::Color::redColor();
    platform::Color todayforecolor = platform::Color::whiteColor();
    platform::Color yearbackcolor = platform::Color::fromRGB255(204, 204, 204);

  private:
    int64_t remainder() const;
    double rowTop(int64_t year) const;
    void scrollCalendar(int64_t year);
    void scrollBackCalendar();
    void scrollDownCalendar();
    void stop(std::shared_ptr<platform::Timer>& timer);
    platform::Color forecolor() const;

    platform::Rect rectYear_;
    int64_t curYear_ = 0;
    int64_t firstYear_ = 0, firstYearPos_ = 0;
    int64_t nOffset_ = 0;
    int64_t selectOffet_ = 0;
    double selectStep_ = 0;
    double wheelActive_ = 0;
    int64_t deltaYear_ = 0;
    int64_t selectYear_ = 0;
    int64_t minYear_ = 1900, maxYear_ = 2100;
    std::shared_ptr<platform::Timer> scrolltimer_, wheeltimer_, presstimer_;
};

}  // namespace containers
