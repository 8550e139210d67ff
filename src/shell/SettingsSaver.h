// Saves of the user's settings files that can fail (a full disk): a failed one is kept, with the
// settings it writes still in memory, and tried again on the run loop's monotonic clock, a second after
// the failure and then twice as long each time up to a minute apart, and once more at quit. The first
// failure of a file is logged once until it is saved again; watchers hear when saving starts failing
// and when the last kept save went through (the status bar shows a word meanwhile). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Timer;
}

namespace shell {

class SettingsSaver {
  public:
    // Writes the file whole from what is in memory now; false with the reason.
    using Write = std::function<bool(std::string* error)>;
    static constexpr int64_t kFirstRetryMs = 1000;
    static constexpr int64_t kLongestRetryMs = 60000;

    static SettingsSaver& shared();
    SettingsSaver() = default;
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Writes `file` now; a failure is kept (in place of one kept for the same file) for the retries.
    // `owner` is the object `write` reads, which calls forget() before it goes.
    bool save(const std::string& file, const void* owner, Write write);
    // The kept saves of `owner` are dropped.
    void forget(const void* owner);
    // Tries every kept save once now (the quit); true when none is left.
    bool retryNow();

    bool failing() const { return !kept_.empty(); }
    // The files whose save is kept.
    std::vector<std::string> keptFiles() const;
    // The run loop's time of the next retry, none while nothing is kept.
    std::optional<int64_t> nextRetryMs() const;

    // `watch(true)` when saving starts failing, `watch(false)` when it works again; called at once with
    // true when saving already fails. The watch ends with the returned handle.
    std::shared_ptr<void> watch(std::function<void(bool failing)> watch);

  private:
    struct Kept {
        const void* owner;
        Write write;
    };
    void keep(const std::string& file, const void* owner, Write write, const std::string& error);
    void settle(const std::string& file);
    void schedule();
    void retry();
    void tell(bool failing);

    std::map<std::string, Kept> kept_;
    std::shared_ptr<platform::Timer> timer_;
    int64_t delayMs_ = kFirstRetryMs;
    std::vector<std::weak_ptr<std::function<void(bool)>>> watches_;
};

}  // namespace shell
