#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/platform/support/EndChild.h"

extern char** environ;

namespace platform::testing {

// An Xvfb of our own on a free display number, stopped at the end. Its output goes nowhere, so a
// server outliving a crashed test never holds the test runner's pipe open; with terminateWithClients
// it also ends when the test process's connection does.
class Xvfb {
public:
    bool start(bool terminateWithClients = false) {
        for (int n = 90 + getpid() % 400; n < 990; n += 7) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            std::string display = ":" + std::to_string(n);
            const char* argv[] = {"/usr/bin/Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                                  terminateWithClients ? "-terminate" : nullptr, nullptr};
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init(&files);
            posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
            int spawned = posix_spawn(&pid_, argv[0], &files, nullptr, const_cast<char**>(argv), environ);
            posix_spawn_file_actions_destroy(&files);
            if (spawned != 0) return false;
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
            testsupport::EndChild(pid_, SIGTERM);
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
