#pragma once

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// A file sink that starts a new file every `periodSeconds` of wall time and keeps the newest
// `maxFiles` files of its name. Files are named "<base>_YYYYMMDD-HHMMSS.log" so that their names sort
// by age.
class RollingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    RollingFileSink(std::filesystem::path directory, std::string baseName, int64_t periodSeconds, size_t maxFiles,
                    std::function<int64_t()> wallClock);
    ~RollingFileSink() override;

    std::filesystem::path currentFile();
    // The files of this sink in the directory, oldest first.
    std::vector<std::filesystem::path> files() const;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void openNew(int64_t now);
    void prune();

    std::filesystem::path directory_;
    std::string baseName_;
    int64_t periodSeconds_;
    size_t maxFiles_;
    std::function<int64_t()> wallClock_;
    spdlog::details::file_helper file_;
    std::filesystem::path current_;
    int64_t openedAt_ = 0;
};

}  // namespace platform
