#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// A file sink that starts a new file every `periodSeconds` of wall time and keeps the newest
// `maxFiles` files of its name, at most `maxTotalBytes` of them all (the oldest go first) and at most
// `maxBytesPerDay` written on one calendar day (then one line says so, and the rest of the day's lines
// are counted, not written). Files are named "<base>_YYYYMMDD-HHMMSS.log" so that their names sort by
// age. Each line goes to the file with one write(2), so nothing waits in the process for a flush.
struct RollingFileCaps {
    uint64_t maxBytesPerDay = uint64_t{64} << 20;
    uint64_t maxTotalBytes = uint64_t{256} << 20;
};

class RollingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    using Caps = RollingFileCaps;
    RollingFileSink(std::filesystem::path directory, std::string baseName, int64_t periodSeconds, size_t maxFiles,
                    std::function<int64_t()> wallClock, Caps caps = {});
    ~RollingFileSink() override;

    std::filesystem::path currentFile();
    // The files of this sink in the directory, oldest first.
    std::vector<std::filesystem::path> files() const;
    // The descriptor of the file the newest sink writes, -1 when none: a crash handler writes its last
    // line there (async-signal-safe).
    static int crashDescriptor();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    void openNew(int64_t now);
    void prune();
    void writeRaw(const char* data, size_t size);
    static int64_t dayOf(int64_t now);

    std::filesystem::path directory_;
    std::string baseName_;
    int64_t periodSeconds_;
    size_t maxFiles_;
    std::function<int64_t()> wallClock_;
    Caps caps_;
    int fd_ = -1;
    std::filesystem::path current_;
    int64_t openedAt_ = 0;
    int64_t day_ = 0;          // YYYYMMDD of the lines counted in dayBytes_
    uint64_t dayBytes_ = 0;    // written on that day, by every file of it
    uint64_t sincePrune_ = 0;  // written since the folder was last looked at
    uint64_t dropped_ = 0;     // lines of the day past its cap
};

}  // namespace platform
