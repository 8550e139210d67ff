// One key-value observation made by a binding, holding both objects weakly: it can always be ended,
// whatever became of the names that found the objects, and it never outlives its observer.
#pragma once

#include <memory>
#include <string>

#include "platform/object/Object.h"

namespace widgets {

class ZEObservation {
  public:
    ZEObservation() = default;
    ZEObservation(ZEObservation&& other) noexcept { *this = std::move(other); }
    ZEObservation& operator=(ZEObservation&& other) noexcept;
    ~ZEObservation() { end(); }

    // Lets the observer observe the key path of the observed object for new values; false (and
    // nothing held) when the observation could not be made.
    bool start(platform::Object& observed, platform::Object& observer, const std::string& keyPath, void* context);
    // Ends it when both objects still live; an observation whose observed object is gone went with it,
    // one whose observer went first was ended by the observer's guard. Ending twice does nothing.
    void end();
    bool active() const { return !keyPath_.empty(); }
    std::shared_ptr<platform::Object> observed() const { return observed_.lock(); }
    std::shared_ptr<platform::Object> observer() const { return observer_.lock(); }

  private:
    std::weak_ptr<platform::Object> observed_, observer_, guard_;
    std::string keyPath_;
    void* context_ = nullptr;
};

}  // namespace widgets
