// The sanitizers' checks make every program several times slower, the child programs a test starts
// too: a test's wait on another process, on the screen or on the main loop stretches by this factor
// in a sanitized build. A deadline is a bound on a hang, never a speed check.
#pragma once

#include <chrono>

namespace kit {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kDeadlineScale = 5;
#else
inline constexpr int kDeadlineScale = 1;
#endif

constexpr int scaledMs(int ms) {
    return ms * kDeadlineScale;
}
constexpr std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
    return limit * kDeadlineScale;
}

}  // namespace kit
