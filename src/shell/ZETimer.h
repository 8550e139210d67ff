// The one periodic clock of the user interface: a 50 ms run-loop tick, scheduled in the common modes so
// that it keeps ticking while menus track and modal dialogs run. Objects register one callback each
// with an interval in milliseconds; each accepted tick calls every registration whose interval has
// passed since its last call. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class RunLoop;
class Timer;
}  // namespace platform

namespace shell {

// One registration: the object (held weakly), the name of what it runs, its interval and last call.
struct ZETimePair {
    std::weak_ptr<void> obj;
    std::string data;
    std::function<void(void*)> call;
    int64_t nElapse = 0;  // ms
    int64_t nNow = 0;     // us of the last call, 0 before the first
};

class ZETimer {
  public:
    static constexpr int64_t kTickMs = 50;
    static constexpr int64_t kMinTickGapUs = 49000;

    // The process-wide timer on the main run loop.
    static ZETimer& instance();
    // A timer on the given loop (tests); it stops ticking when destroyed.
    explicit ZETimer(platform::RunLoop& loop);
    ~ZETimer();
    ZETimer(const ZETimer&) = delete;
    ZETimer& operator=(const ZETimer&) = delete;

    // Registers the object or, when it is registered already, only changes its interval: the first
    // callback given for an object is the one that runs.
    template <typename T>
    void addObjectCallback(const std::shared_ptr<T>& obj, void (T::*method)(), int64_t elapseMs,
                           const std::string& name = {}) {
        if (!obj || !method) return;
        addRegistration(obj, name, [method](void* p) { (static_cast<T*>(p)->*method)(); }, elapseMs);
    }
    // The same with any callable run with the object.
    void addObjectCallback(const std::shared_ptr<void>& obj, const std::string& name,
                           std::function<void(void*)> call, int64_t elapseMs) {
        if (!obj || !call) return;
        addRegistration(obj, name, std::move(call), elapseMs);
    }
    // Removes the first registration of the object.
    void removeObject(const void* obj);

    // One tick at the loop clock's current time.
    void timerFireMethod();

    size_t count() const { return widgetArr.size(); }
    const ZETimePair* registrationOf(const void* obj) const;

  private:
    void addRegistration(const std::shared_ptr<void>& obj, const std::string& name,
                         std::function<void(void*)> call, int64_t elapseMs);
    int64_t nowUs() const;

    platform::RunLoop& loop_;
    std::vector<std::shared_ptr<ZETimePair>> widgetArr;
    std::shared_ptr<platform::Timer> timer;
    int64_t lastTickUs_ = 0;
};

}  // namespace shell
