#include "platform/RollingFileSink.h"

#include <algorithm>
#include <ctime>
#include <system_error>

namespace platform {

RollingFileSink::RollingFileSink(std::filesystem::path directory, std::string baseName, int64_t periodSeconds,
                                 size_t maxFiles, std::function<int64_t()> wallClock)
    : directory_(std::move(directory)),
      baseName_(std::move(baseName)),
      periodSeconds_(periodSeconds > 0 ? periodSeconds : 86400),
      maxFiles_(maxFiles > 0 ? maxFiles : 1),
      wallClock_(std::move(wallClock)) {
    if (!wallClock_) wallClock_ = [] { return static_cast<int64_t>(std::time(nullptr)); };
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    openNew(wallClock_());
}

RollingFileSink::~RollingFileSink() = default;

std::filesystem::path RollingFileSink::currentFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

std::vector<std::filesystem::path> RollingFileSink::files() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    const std::string prefix = baseName_ + "_";
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".log") == 0) {
            out.push_back(entry.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void RollingFileSink::openNew(int64_t now) {
    std::time_t t = static_cast<std::time_t>(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    current_ = directory_ / (baseName_ + "_" + stamp + ".log");
    file_.close();
    file_.open(current_.string(), false);
    openedAt_ = now;
    prune();
}

void RollingFileSink::prune() {
    auto all = files();
    std::error_code ec;
    for (size_t i = 0; all.size() - i > maxFiles_; ++i) {
        if (all[i] == current_) continue;
        std::filesystem::remove(all[i], ec);
    }
}

void RollingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    const int64_t now = wallClock_();
    if (now - openedAt_ >= periodSeconds_) openNew(now);
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    file_.write(formatted);
}

void RollingFileSink::flush_() { file_.flush(); }

}  // namespace platform
