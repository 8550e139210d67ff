// "containerequalandlastroll": a row of report tables placed by the index-container layouter, as
// many as fit side by side; the others cycle through the last visible slot every rollTime ms with a
// push transition from the top. Any layout pass ends a roll in flight and restores the first order.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "containers/ZEUIContainer.h"

namespace containers {

class ZEUIIndexContainer : public ZEUIContainer {
    HX_OBJECT(ZEUIContainer)
  public:
    static constexpr int64_t kHideDelayMs = 300;
    static constexpr double kTransitionSeconds = 0.5;

    double baseWidth = 500;
    double spaceWidth = 10;
    int64_t spaceType = 0;
    double flexibleWidth = 0;
    int64_t rollTime = 5000;
    std::optional<std::string> subViewWidth;

    std::shared_ptr<platform::View> lastShowView() const { return lastShowView_.lock(); }
    std::shared_ptr<platform::View> nextToLastShowView() const { return nextToLastShowView_.lock(); }
    bool stopAnimation() const { return stopAnimation_; }
    bool stopSubViewRequest() const { return stopSubViewRequest_; }

    void onInitialize() override;
    void constructLayoutParameter() override;
    void OnTimerFlash() override { timerFunction(); }
    // One roll step.
    void timerFunction();
    // The outgoing table's transition ended: completes the step.
    void changeViewOrder();
    void flashLayout() override;

  private:
    void hideTablesThatDoNotFit();

    std::weak_ptr<platform::View> lastShowView_, nextToLastShowView_;
    bool stopAnimation_ = false;
    bool stopSubViewRequest_ = false;
};

}  // namespace containers
