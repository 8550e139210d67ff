// Page widget "time" of the bar pages: the local time as HH:MM:SS, redrawn every second on the shared
// timer; a press opens a calendar popover at the pointer.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "widgets/ZEUIView.h"

namespace platform {
class Popover;
}

namespace frame {

class ZEUIStatusBarTimeView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIStatusBarTimeView();
    ~ZEUIStatusBarTimeView() override;
    // Registers with the shared timer (once the widget is shared).
    void onInitialize() override;
    void viewDidMoveToWindow() override;
    void drawRect(const platform::Rect& dirtyRect) override;
    // The timer's callback: marks the widget for redrawing.
    void needsDisplayTime();
    void mouseDown(const platform::Event& e) override;
    // The text drawn for a local time.
    static std::string timeText(std::time_t t);
    int64_t redrawRequests() const { return redrawRequests_; }
    // The popover's place for a press at x: (x, 3, 2, h - 6) of the widget.
    platform::Rect popoverAnchor(double x) const;
    const std::shared_ptr<platform::Popover>& popover() const { return popover_; }

  private:
    void registerTimer();
    bool registered_ = false;
    int64_t redrawRequests_ = 0;
    std::shared_ptr<platform::Popover> popover_;
};

}  // namespace frame
