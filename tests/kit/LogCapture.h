// Test log captures, each in a folder of its own: the application log (LogCapture) and the network
// layer's platform log (PlatformLogCapture). Reading stops the log, so read once the work is done.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/ILog4zManager.h"
#include "platform/AppLog.h"

namespace kit {

namespace logcapture {

inline std::filesystem::path freshFolder(const std::string& tag) {
    auto dir = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// Every file under the folder, in name order.
inline std::string readAll(const std::filesystem::path& dir) {
    std::string all;
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) return all;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::stringstream text;
        text << std::ifstream(f, std::ios::binary).rdbuf();
        all += text.str();
    }
    return all;
}

}  // namespace logcapture

// The application log's lines written while it lives.
class LogCapture {
  public:
    explicit LogCapture(const std::string& tag = "log") : dir_(logcapture::freshFolder(tag)) { start(); }
    ~LogCapture() {
        platform::AppLog::stop();
        std::filesystem::remove_all(dir_);
    }
    // Everything logged since the last reset.
    std::string text() {
        platform::AppLog::stop();
        return logcapture::readAll(dir_);
    }
    // The lines holding the text since the last reset.
    std::vector<std::string> lines(const std::string& what) {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);)
            if (line.find(what) != std::string::npos) out.push_back(line);
        return out;
    }
    size_t count(const std::string& what) { return lines(what).size(); }
    // Forgets the lines so far and logs on.
    void reset() {
        platform::AppLog::stop();
        std::filesystem::remove_all(dir_);
        start();
    }

  private:
    void start() {
        platform::AppLog::Options options;
        options.directory = dir_;
        platform::AppLog::start(options);
    }
    std::filesystem::path dir_;
};

// The network layer's process-wide platform log, written to files only, from `level` up.
class PlatformLogCapture {
  public:
    explicit PlatformLogCapture(const std::string& tag = "platform-log",
                                int level = halvex::log4z::LOG_LEVEL_TRACE)
        : dir_(logcapture::freshFolder(tag)) {
        std::filesystem::create_directories(dir_);
        auto& m = halvex::log4z::ILog4zManager::getInstance();
        m.setLoggerPath(0, (dir_.string() + "/").c_str());
        m.setLoggerDisplay(0, false);
        m.setLoggerOutFile(0, true);
        m.setLoggerLevel(0, level);
        m.enableLogger(0, true);
        m.start();
    }
    ~PlatformLogCapture() {
        halvex::log4z::ILog4zManager::getInstance().stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string text() {
        halvex::log4z::ILog4zManager::getInstance().stop();
        return logcapture::readAll(dir_);
    }

  private:
    std::filesystem::path dir_;
};

}  // namespace kit
