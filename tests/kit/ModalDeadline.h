// A deadline for a run the test cannot bound itself (a modal form or dialog, a nested run): when it
// passes, every run under way ends (a modal run answers 0) and the test fails saying what it waited for.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/RunLoop.h"

namespace kit {

class ModalDeadline {
  public:
    ModalDeadline(int64_t ms, std::string what) {
        timer_ = platform::RunLoop::main().addTimer(
            ms, false,
            [this, ms, what = std::move(what)](platform::Timer&) {
                passed_ = true;
                ADD_FAILURE() << what << " did not end within " << ms << " ms";
                platform::RunLoop::main().stopAll();
            },
            platform::kCommonRunLoopModes);
    }
    ~ModalDeadline() { timer_->invalidate(); }
    ModalDeadline(const ModalDeadline&) = delete;
    ModalDeadline& operator=(const ModalDeadline&) = delete;
    bool passed() const { return passed_; }

  private:
    std::shared_ptr<platform::Timer> timer_;
    bool passed_ = false;
};

}  // namespace kit
