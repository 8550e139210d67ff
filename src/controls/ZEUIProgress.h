// The exit dialog's progress ring (alias "progress"): on each flash tick it checks the queue of user
// uploads, fills the ring as the wait goes on and ends the application once nothing is pending, or
// after 15 seconds counted.
#pragma once

#include <optional>

#include "widgets/ZEUIView.h"

namespace controls {

class ZEUIProgress : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIProgress();

    static constexpr double kTickMs = 200;
    static constexpr double kWaitMs = 15000;

    std::optional<platform::Color> backgroundLineColor, progressLineColor;
    double currentProgress() const { return currentProgress_; }
    void setCurrentProgress(double progress);
    double loseTime = 0;

    void OnTimerFlash() override;
    void drawRect(const platform::Rect& dirtyRect) override;
    // The text in the middle: "50%" for a half.
    std::string progressText() const;

  private:
    double currentProgress_ = 0;
    bool quitting_ = false;
};

}  // namespace controls
