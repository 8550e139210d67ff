/*
 * Writes formatted log lines to a descriptor that sink_it_ replaces once the current file is old
 * enough. For each line it first rolls the file, then resets the day's counters if the date
 * changed, then checks the daily cap and writes. Old files are pruned when a file is opened and
 * again as bytes add up. The state is guarded by the base sink's mutex, except the process-wide
 * crash descriptor, which is atomic so that a signal handler can read it without a lock.
 */
#include "platform/RollingFileSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

namespace platform {

namespace {

std::atomic<int> g_crashFd{-1};
// Between roll-overs the folder is scanned once per 1 MiB written rather than for each line, so
// the total may pass its cap by about that much before old files go.
constexpr uint64_t kPruneEveryBytes = uint64_t{1} << 20;

}  // namespace

RollingFileSink::RollingFileSink(std::filesystem::path directory, std::string baseName, int64_t periodSeconds,
                                 size_t maxFiles, std::function<int64_t()> wallClock, Caps caps)
    : directory_(std::move(directory)),
      baseName_(std::move(baseName)),
      periodSeconds_(periodSeconds > 0 ? periodSeconds : 86400),
      maxFiles_(maxFiles > 0 ? maxFiles : 1),
      wallClock_(std::move(wallClock)),
      caps_(caps) {
    // Must be set before the first wallClock_() call below.
    if (!wallClock_) wallClock_ = [] { return static_cast<int64_t>(std::time(nullptr)); };
    std::error_code ec;
    // The error is not looked at here: without a usable directory openNew can't create its file
    // and throws.
    std::filesystem::create_directories(directory_, ec);
    const int64_t now = wallClock_();
    openNew(now);
    // What earlier runs wrote today counts against today's cap.
    day_ = dayOf(now);
    // The trailing dash ends the date, so the prefix looks like "app_20240305-" and matches
    // whatever time follows.
    const std::string today = baseName_ + "_" + std::to_string(day_) + "-";
    for (const auto& file : files())
        if (file.filename().string().compare(0, today.size(), today) == 0) {
            const auto size = std::filesystem::file_size(file, ec);
            if (!ec) dayBytes_ += size;
        }
}

RollingFileSink::~RollingFileSink() {
    int expected = fd_;
    // Clears the shared descriptor only if it is still this sink's, so a newer sink's stays; done
    // before the close so that a crash handler doesn't pick up a closed number.
    g_crashFd.compare_exchange_strong(expected, -1);
    if (fd_ >= 0) ::close(fd_);
}

int RollingFileSink::crashDescriptor() {
    return g_crashFd.load(std::memory_order_relaxed);
}

std::filesystem::path RollingFileSink::currentFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

// Takes no lock, because prune calls it with the non-recursive mutex already held. A directory
// that can't be read gives an empty list.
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

int64_t RollingFileSink::dayOf(int64_t now) {
    std::time_t t = static_cast<std::time_t>(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // 5 March 2024 gives 20240305, the same digits as the date in a file name, which the
    // constructor's prefix relies on.
    return int64_t(tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

void RollingFileSink::openNew(int64_t now) {
    std::time_t t = static_cast<std::time_t>(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    current_ = directory_ / (baseName_ + "_" + stamp + ".log");
    // O_APPEND keeps what is there when a restart within the same second opens the same name
    // again.
    const int fd = ::open(current_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Only the first open may throw. If a later one fails, lines keep going to the old descriptor,
    // and the next try comes a full period later.
    if (fd < 0 && fd_ < 0) throw spdlog::spdlog_ex("can't open " + current_.string(), errno);
    if (fd >= 0) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
        g_crashFd.store(fd_, std::memory_order_relaxed);
    }
    openedAt_ = now;
    prune();
}

void RollingFileSink::prune() {
    sincePrune_ = 0;
    auto all = files();
    std::error_code ec;
    uint64_t total = 0;
    std::vector<uint64_t> sizes;
    for (const auto& f : all) {
        const auto size = std::filesystem::file_size(f, ec);
        // An unreadable size counts as 0, which keeps sizes in step with all.
        sizes.push_back(ec ? 0 : size);
        total += sizes.back();
    }
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == current_) continue;
        // all.size() - i is the number of files from this one on: with 5 files and a limit of 3,
        // the first two go and the loop may stop at i = 2, if the total fits too.
        if (all.size() - i <= maxFiles_ && total <= caps_.maxTotalBytes) break;
        if (std::filesystem::remove(all[i], ec)) total -= sizes[i];
    }
}

void RollingFileSink::writeRaw(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A full disk: the line is lost, the terminal goes on.
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void RollingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    const int64_t now = wallClock_();
    if (now - openedAt_ >= periodSeconds_) openNew(now);
    if (const int64_t day = dayOf(now); day != day_) {
        day_ = day;
        dayBytes_ = 0;
        if (dropped_ > 0) {
            const std::string note =
                fmt::format("log: {} lines of an earlier day were left out past its cap\n", dropped_);
            writeRaw(note.data(), note.size());
            dropped_ = 0;
        }
    }
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (dayBytes_ + formatted.size() > caps_.maxBytesPerDay) {
        // Only the first line dropped writes the note; the count then waits for the next day's
        // first line.
        if (dropped_++ == 0) {
            const std::string note = fmt::format(
                "log: today's log reached its cap of {} MiB; lines are left out until tomorrow\n",
                caps_.maxBytesPerDay >> 20);
            writeRaw(note.data(), note.size());
        }
        return;
    }
    writeRaw(formatted.data(), formatted.size());
    dayBytes_ += formatted.size();
    sincePrune_ += formatted.size();
    if (sincePrune_ >= kPruneEveryBytes) prune();
}

}  // namespace platform
