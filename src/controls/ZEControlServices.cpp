/*
 * Holds the process-wide pointer to the services the controls call, and answers with a built-in
 * fallback whenever that pointer is null.
 */
#include "controls/ZEControlServices.h"

#include <chrono>

namespace controls {

namespace {

// Stands in until the shell installs its own.
class NoShell final : public ZEControlServices {
  public:
    int64_t pendingUploadCount() override { return 0; }
    void terminate() override {}
    bool isMainView(const platform::View&) override { return false; }
    double now() override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
    platform::TimeZone systemTimeZone() override { return platform::TimeZone::local(); }
};

ZEControlServices* installed = nullptr;

}  // namespace

ZEControlServices* ZEControlServices::instance() {
    static NoShell fallback;
    return installed ? installed : &fallback;
}

// Only the pointer is stored, so the caller keeps ownership and must keep the object alive while
// installed; null brings the fallback back.
void ZEControlServices::setInstance(ZEControlServices* services) {
    installed = services;
}

}  // namespace controls
