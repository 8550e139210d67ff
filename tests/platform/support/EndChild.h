// Ends a child process of a test: the signal first and, when it has not ended within the deadline,
// SIGKILL (said on stderr), which no process outlives; reaped either way. Every wait is bounded.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace testsupport {

// The child's wait status.
inline int EndChild(pid_t pid, int signal, std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    int status = 0;
    ::kill(pid, signal);
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling another process
    }
    if (signal != SIGKILL)
        std::fprintf(stderr, "process %d did not end within %lld ms of signal %d: killed\n", static_cast<int>(pid),
                     static_cast<long long>(deadline.count()), signal);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);  // SIGKILL cannot be caught or ignored
    return status;
}

}  // namespace testsupport
