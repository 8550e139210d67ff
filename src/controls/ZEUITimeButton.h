// A clock (alias "timebutton"): the time of a chosen zone, optionally with a city caption and the
// zone's day and hour difference against the user's own ("今天, +8.0小时"), ticking on the flash timer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/DateFormatter.h"
#include "widgets/ZEUIView.h"

namespace controls {

class ZEUITimeButton : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    using Text = std::optional<std::string>;

    ZEUITimeButton();
    ~ZEUITimeButton() override;

    Text city;
    Text timesrc = std::string("local");
    Text zoneCity;
    Text format;
    bool showCity = false;
    bool showtimediff = false;

    void onInitialize() override;
    void setFrame(const platform::Rect& frame) override;
    void flashLayout() override;
    void OnTimerFlash() override;
    void drawRect(const platform::Rect& dirtyRect) override;
    // Draws one text; vertical alignment 1 centres it in the rectangle.
    void drawInRect(const std::string& text, const platform::Rect& rect, int8_t horAlign, int8_t verAlign);
    // Same calendar day: both instants written "yyyy/MM/dd" in UTC give the same text.
    bool isSameDay(double date1, double date2);
    platform::DateFormatter& getDateFormatter();

    const std::string& cityText() const { return cityText_; }
    const std::string& diffText() const { return diffText_; }
    const std::string& timeText() const { return timeText_; }
    const platform::Rect& cityRect() const { return cityRect_; }
    const platform::Rect& diffRect() const { return diffRect_; }
    const platform::Rect& timeRect() const { return timeRect_; }

  private:
    std::string cityText_ = "--", diffText_ = "--", timeText_ = "--";
    platform::Rect cityRect_, diffRect_, timeRect_;
    std::unique_ptr<platform::DateFormatter> formatter_;
    std::unique_ptr<platform::DateFormatter> dayFormatter_;
};

}  // namespace controls
