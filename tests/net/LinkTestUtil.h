#pragma once
// Shared pieces of the link tests: a hand-driven clock, a recording listener, fast connector timing,
// proxy processes on free loopback ports.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NetTestUtil.h"
#include "net/ConnectorTiming.h"
#include "net/IClientEventListener.h"

namespace nettest {

using namespace std::chrono_literals;

struct FakeClock {
    std::atomic<uint32_t> now{100000};
    std::function<uint32_t()> fn() {
        return [this] { return now.load(); };
    }
    void advance(uint32_t seconds) { now += seconds; }
};

// Moves a fake clock one second every 20 ms for as long as it lives, so that time-outs running on that
// clock still end while a test waits for something else (a link being retried, say).
class ClockPassing {
  public:
    explicit ClockPassing(FakeClock& clock)
        : m_thread([this, &clock] {
              while (m_running) {
                  clock.advance(1);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    ~ClockPassing() {
        m_running = false;
        m_thread.join();
    }
    ClockPassing(const ClockPassing&) = delete;
    ClockPassing& operator=(const ClockPassing&) = delete;

  private:
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

inline HalvexBase::ConnectorTiming FastTiming(FakeClock& clock) {
    HalvexBase::ConnectorTiming t;
    t.clock = clock.fn();
    t.heartbeatPeriod = 10ms;
    t.pollInterval = 2ms;
    t.waitRound = 5ms;
    t.retryPause = 5ms;
    t.proxyPause = 0ms;
    return t;
}

// Polls pred every 2 ms for at most limit.
inline bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return pred();
}

// Runs `work` (code under test that may block) on a thread of its own and joins it. One that has not
// ended within the limit can be neither joined nor left behind with the test's objects: the failure is
// said and the program ends.
inline void RunWithin(const std::function<void()>& work, std::chrono::milliseconds limit, const char* what) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done = true;
    });
    if (!WaitFor([&] { return done.load(); }, limit)) {
        ADD_FAILURE() << what << " did not end within " << limit.count() << " ms";
        std::fflush(stdout);
        std::abort();
    }
    thread.join();
}

class RecordingListener : public HalvexBase::IClientEventListener {
  public:
    struct Event {
        std::string kind;  // server, error, connected, handshake, disconnected
        uint64_t address = 0;
        int code = 0;
        std::string text;
        bool flag = false;
    };

    void onConnectServer(const std::string& endpoint) override { add({"server", 0, 0, endpoint, false}); }
    void onConnectError(uint16_t code, const std::string& text) override {
        add({"error", 0, code, text, false});
    }
    void onConnected(uint64_t address) override { add({"connected", address, 0, "", false}); }
    void onHandshake(uint64_t address, bool clientMode) override {
        add({"handshake", address, 0, "", clientMode});
    }
    void onDisconnected(uint64_t address, int code, const std::string& text) override {
        add({"disconnected", address, code, text, false});
    }

    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    int count(const std::string& kind) {
        int n = 0;
        for (auto& e : events()) n += e.kind == kind;
        return n;
    }
    // The first event of that kind after waiting for it.
    bool waitFor(const std::string& kind, Event* out = nullptr, int atLeast = 1,
                 std::chrono::milliseconds limit = 5000ms) {
        bool ok = WaitFor([&] { return count(kind) >= atLeast; }, limit);
        if (ok && out) {
            int seen = 0;
            for (auto& e : events()) {
                if (e.kind == kind && ++seen == atLeast) *out = e;
            }
        }
        return ok;
    }

  private:
    void add(Event e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(e));
    }
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// A loopback port that nothing listens on right now.
inline uint16_t FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    socklen_t len = sizeof(sin);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    close(fd);
    return ntohs(sin.sin_port);
}

// A socket listening on a free loopback port (the port in port).
inline int LoopbackListener(uint16_t& port, int backlog = 4) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    listen(fd, backlog);
    socklen_t len = sizeof(sin);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    port = ntohs(sin.sin_port);
    return fd;
}

// Hears when the connecting thread has made its TCP connection.
struct ConnectServerListener : HalvexBase::IClientEventListener {
    std::function<void()> onServer;
    void onConnectServer(const std::string&) override { onServer(); }
    void onConnectError(uint16_t, const std::string&) override {}
    void onConnected(uint64_t) override {}
    void onHandshake(uint64_t, bool) override {}
    void onDisconnected(uint64_t, int, const std::string&) override {}
};

inline bool CanConnect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0;
    close(fd);
    return ok;
}

// The inode of the socket listening on the loopback port, 0 when none.
inline unsigned long ListenerInode(uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the heading
    char wanted[16];
    snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(in, line)) {
        char local[64] = {}, remote[64] = {};
        unsigned state = 0;
        unsigned long inode = 0;
        if (sscanf(line.c_str(), " %*d: %63s %63s %x %*s %*s %*s %*u %*d %lu", local, remote, &state, &inode) != 4)
            continue;
        if (state == 0x0A && std::string(local).size() > 5 && std::string(local).substr(std::string(local).size() - 5) == wanted)
            return inode;
    }
    return 0;
}

// True when the process or one of its children holds the socket of that inode.
inline bool ProcessHoldsSocket(pid_t pid, unsigned long inode) {
    const std::string socket = "socket:[" + std::to_string(inode) + "]";
    std::vector<pid_t> pids = {pid};
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        pid_t self = 0, parent = 0;
        std::string name;
        char state;
        if (stat >> self >> name >> state >> parent && parent == pid) pids.push_back(self);
    }
    for (pid_t p : pids) {
        std::error_code ec;
        for (auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(p) + "/fd", ec)) {
            std::error_code rc;
            if (std::filesystem::read_symlink(fd.path(), rc).string() == socket) return true;
        }
    }
    return false;
}

inline std::string FindProgram(const std::vector<std::string>& paths) {
    for (auto& p : paths) {
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

// A proxy daemon of the system, run in the foreground on a free loopback port, ended with the object.
class ProxyProcess {
  public:
    // makeArgs(port, dir) gives argv; the config files go to dir.
    bool start(const std::string& program,
               const std::function<std::vector<std::string>(uint16_t, const std::string&)>& makeArgs) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = FreePort();
            std::vector<std::string> args = makeArgs(m_port, m_dir.path());
            std::string logPath = m_dir.path() + "/stdout.log";
            m_pid = fork();
            if (m_pid == 0) {
                FILE* out = freopen(logPath.c_str(), "w", stdout);
                (void)out;
                dup2(fileno(stdout), 2);
                std::vector<char*> argv;
                argv.push_back(const_cast<char*>(program.c_str()));
                for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                execv(program.c_str(), argv.data());
                _exit(127);
            }
            // The port is the proxy's own only when the proxy holds its listener: another process may
            // have taken the port between its choice and the proxy's start.
            auto listening = [&] {
                unsigned long inode = ListenerInode(m_port);
                return inode != 0 && ProcessHoldsSocket(m_pid, inode);
            };
            if (WaitFor([&] { return listening() || exited(); }, 5000ms) && !exited()) return true;
            stop();
        }
        return false;
    }
    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            if (!WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 2000ms)) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        m_pid = -1;
    }
    ~ProxyProcess() { stop(); }
    uint16_t port() const { return m_port; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(m_port); }
    const std::string& dir() const { return m_dir.path(); }
    std::string log() { return ReadAllFiles(m_dir.path()); }

  private:
    bool exited() {
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return true;
        }
        return m_pid <= 0;
    }
    TempDir m_dir;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

}  // namespace nettest
