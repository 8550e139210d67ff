// The data server as a child process for the programs that measure it from outside: started on a free
// port with the arguments given, its output drained (and counted), its memory and processor time read
// from /proc, stopped with SIGTERM.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace benchserver {

// The processors this process may run on.
inline std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> out;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return out;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) out.push_back(c);
    return out;
}

// Runs the calling thread on `cpus` (all of them when empty) until it ends.
inline bool RunOn(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

struct ServerProcess {
    pid_t pid = -1;
    uint16_t port = 0;
    int out = -1;  // its stdout and stderr
    std::atomic<uint64_t> logBytes{0};
    std::thread drain;
    std::vector<int> cpus;  // when set, the processors the server runs on

    ~ServerProcess() { stop(); }

    // `program --port 0 --data dataDir args...` under a descriptor limit of `descriptors` (0: the
    // hard limit); `keepLog` names a file for its output.
    bool start(const std::string& program, const std::string& dataDir, const std::vector<std::string>& args,
               rlim_t descriptors, const char* keepLog = nullptr) {
        using namespace std::chrono_literals;
        std::vector<std::string> words = {program, "--port", "0", "--data", dataDir};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        if (descriptors) limit.rlim_cur = limit.rlim_max = descriptors;
        else limit.rlim_cur = limit.rlim_max;
        int pipefd[2];
        if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            setrlimit(RLIMIT_NOFILE, &limit);
            if (!cpus.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int c : cpus) CPU_SET(c, &set);
                if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
            }
            dup2(pipefd[1], 1);
            dup2(pipefd[1], 2);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(pipefd[1]);
        out = pipefd[0];
        // The port line, within a minute (a first start builds the market store).
        std::string text;
        auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            text.append(buf, size_t(n));
            size_t at = text.find("listening on 127.0.0.1 port ");
            size_t eol = at == std::string::npos ? at : text.find('\n', at);
            if (eol != std::string::npos) {
                port = static_cast<uint16_t>(atoi(text.c_str() + at + 28));
                break;
            }
        }
        if (!port) return false;
        drain = std::thread([this, file = keepLog ? fopen(keepLog, "w") : nullptr] {
            char buf[65536];
            for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) {
                logBytes += uint64_t(n);
                if (file) fwrite(buf, 1, size_t(n), file);
            }
            if (file) fclose(file);
        });
        return true;
    }
    // The resident set now and at its peak, in KiB.
    void memory(long& rss, long& peak) const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("VmRSS:", 0) == 0) rss = atol(line.c_str() + 6);
            if (line.rfind("VmHWM:", 0) == 0) peak = atol(line.c_str() + 6);
        }
    }
    // Fields of /proc/<pid>/stat after the command's closing parenthesis (state is [0], minflt [7],
    // majflt [9], utime [11], stime [12]).
    std::vector<std::string> statFields() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> fields;
        size_t at = stat.rfind(')');
        if (at == std::string::npos) return fields;
        size_t i = at + 2;
        while (i < stat.size()) {
            size_t j = stat.find(' ', i);
            if (j == std::string::npos) j = stat.size();
            fields.push_back(stat.substr(i, j - i));
            i = j + 1;
        }
        return fields;
    }
    // Processor time used so far (user and system, every thread), in seconds.
    double cpuSeconds() const {
        const std::vector<std::string> fields = statFields();
        if (fields.size() < 13) return 0;
        const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        return (atof(fields[11].c_str()) + atof(fields[12].c_str())) / ticks;
    }
    // Page faults so far: minor and major (read from disk).
    void faults(long& minor, long& major) const {
        const std::vector<std::string> fields = statFields();
        minor = fields.size() > 9 ? atol(fields[7].c_str()) : 0;
        major = fields.size() > 9 ? atol(fields[9].c_str()) : 0;
    }
    void stop() {
        using namespace std::chrono_literals;
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
            if (waitpid(pid, &status, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            pid = -1;
        }
        if (drain.joinable()) drain.join();
        if (out >= 0) close(out);
        out = -1;
    }
};

}  // namespace benchserver
