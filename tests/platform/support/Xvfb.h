#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace platform::testing {

// An Xvfb of our own on a free display number, stopped at the end.
class Xvfb {
public:
    bool start() {
        for (int n = 90 + getpid() % 400; n < 990; n += 7) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            std::string display = ":" + std::to_string(n);
            const char* argv[] = {"/usr/bin/Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                                  nullptr};
            if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            for (int i = 0; i < 500; ++i) {
                if (std::filesystem::exists(socket)) {
                    display_ = display;
                    return true;
                }
                int status;
                if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // lost a race for the number
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            stop();
        }
        return false;
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    ~Xvfb() { stop(); }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace platform::testing
