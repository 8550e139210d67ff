#pragma once

#include <functional>

namespace platform {

// Groups animated changes and runs a completion once all of them ended (NSAnimationContext's group).
class AnimationContext {
public:
    static void runAnimationGroup(const std::function<void()>& changes, double durationSeconds,
                                  std::function<void()> completion = {});
};

}  // namespace platform
