// The application log's lines written while it lives, in a folder of its own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/AppLog.h"

namespace kit {

class LogCapture {
  public:
    explicit LogCapture(const std::string& tag = "log") {
        dir_ = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        start();
    }
    ~LogCapture() {
        platform::AppLog::stop();
        std::filesystem::remove_all(dir_);
    }
    // Lines holding the text since the last reset.
    size_t count(const std::string& what) {
        platform::AppLog::stop();
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);) n += line.find(what) != std::string::npos;
        }
        return n;
    }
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

}  // namespace kit
