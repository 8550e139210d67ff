/*
 * Runs a settings write at once and, when it fails, keeps the callable under its file name so that
 * a later try writes what its owner holds by then. save() ends in settle() or keep(); the timer
 * enters through retry(), which runs retryNow() and schedules again while something is still kept.
 * Whether kept_ is empty is the failing state, and watchers are told when that state flips. An
 * owner must call forget() before it dies, because the kept callables read it.
 */
#include "shell/SettingsSaver.h"

#include <algorithm>

#include "platform/AppLog.h"
#include "platform/RunLoop.h"

namespace shell {

SettingsSaver& SettingsSaver::shared() {
    // Lives until exit: the stores that save through it are never destroyed either.
    static auto* saver = new SettingsSaver();
    return *saver;
}

SettingsSaver::~SettingsSaver() {
    if (timer_) timer_->invalidate();
}

bool SettingsSaver::save(const std::string& file, const void* owner, Write write) {
    std::string error;
    if (write(&error)) {
        settle(file);
        return true;
    }
    keep(file, owner, std::move(write), error);
    return false;
}

void SettingsSaver::keep(const std::string& file, const void* owner, Write write, const std::string& error) {
    // Read before the insert below, which makes failing() true and would hide the change from
    // watchers.
    const bool wasFailing = failing();
    const bool known = kept_.count(file) != 0;
    kept_.insert_or_assign(file, Kept{owner, std::move(write)});
    // One line until the file is saved again, however often it is tried meanwhile.
    if (!known)
        HXLOG_AS("SettingsSaver", this, "{} is not saved; the settings are kept in memory and saved again once "
                 "there is space: {}", file, error);
    if (!timer_ || !timer_->isValid()) schedule();
    if (!wasFailing) tell(true);
}

void SettingsSaver::settle(const std::string& file) {
    // An ordinary save of a file that was not kept ends here, so watchers hear no false recovery.
    if (kept_.erase(file) == 0 || failing()) return;
    if (timer_) timer_->invalidate();
    timer_.reset();
    delayMs_ = kFirstRetryMs;
    tell(false);
}

void SettingsSaver::forget(const void* owner) {
    const bool wasFailing = failing();
    std::erase_if(kept_, [owner](const auto& entry) { return entry.second.owner == owner; });
    if (!wasFailing || failing()) return;
    if (timer_) timer_->invalidate();
    timer_.reset();
    delayMs_ = kFirstRetryMs;
    tell(false);
}

void SettingsSaver::schedule() {
    timer_ = platform::RunLoop::main().after(delayMs_, [this] { retry(); });
    // The waits run 1000, 2000, 4000 and so on to 32000, then 60000, as 64000 is capped.
    delayMs_ = std::min(delayMs_ * 2, kLongestRetryMs);
}

void SettingsSaver::retry() {
    timer_.reset();
    // A write that saved another file through here may have scheduled already.
    if (!retryNow() && !timer_) schedule();
}

bool SettingsSaver::retryNow() {
    // A write may save another store's file through this saver: work on a copy of the names.
    std::vector<std::string> files = keptFiles();
    for (const std::string& file : files) {
        auto it = kept_.find(file);
        if (it == kept_.end()) continue;
        // Copied, since the write may save this same file through here and so replace or erase the
        // entry while it runs.
        Write write = it->second.write;
        std::string error;
        if (write(&error)) settle(file);
    }
    return !failing();
}

std::vector<std::string> SettingsSaver::keptFiles() const {
    std::vector<std::string> files;
    for (const auto& [file, kept] : kept_) files.push_back(file);
    return files;
}

std::optional<int64_t> SettingsSaver::nextRetryMs() const {
    if (!timer_ || !timer_->isValid()) return std::nullopt;
    return timer_->fireTimeMs();
}

std::shared_ptr<void> SettingsSaver::watch(std::function<void(bool)> watch) {
    auto held = std::make_shared<std::function<void(bool)>>(std::move(watch));
    std::erase_if(watches_, [](const auto& w) { return w.expired(); });
    watches_.push_back(held);
    if (failing()) (*held)(true);
    return held;
}

void SettingsSaver::tell(bool failing) {
    // Strong references are gathered first, so a watcher may add or drop watches while the calls
    // run.
    std::vector<std::shared_ptr<std::function<void(bool)>>> live;
    for (const auto& w : watches_)
        if (auto held = w.lock()) live.push_back(std::move(held));
    for (const auto& held : live) (*held)(failing);
}

}  // namespace shell
