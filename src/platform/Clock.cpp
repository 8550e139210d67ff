/*
 * Reads the monotonic clock in whole milliseconds, through one shared instance that the first call
 * to shared() makes.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

int64_t SystemClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<SystemClock> SystemClock::shared() {
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace platform
