// The storm against the data server: the server as its own process under a 128-descriptor limit,
// taken through a storm of hostile local clients while one more client logs in again and again:
//   1,000 malformed connections, 20 half-sent huge frames, 300 idle ones, and clients that never read
//   what they are answered: 10 logged in, 20 without a login, each sending heartbeats and
//   virtual-connection requests as fast as it can.
// The login times (median, 95th percentile, worst), the server's peak RSS and its log volume are printed
// and returned. Shared by storm_server (scripts/run-storm) and bench_server's storm row.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "tests/server/RawLink.h"

namespace benchserver {

namespace storm {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using rawlink::Socket;

constexpr int kMalformed = 1000;
constexpr int kHugeFrames = 20;
constexpr int kNonReading = 10;
constexpr int kNonReadingBeforeLogin = 20;
constexpr size_t kNonReadingBytes = 2u << 20;  // what each of those sends, at most
constexpr int kIdle = 300;
constexpr rlim_t kDescriptors = 128;
constexpr auto kStormTime = 15s;  // past the server's 10 s grace for clients that do not read

using Server = benchserver::ServerProcess;

std::string Garbage(int kind, std::mt19937& random) {
    std::string bytes;
    switch (kind % 4) {
        case 0:  // noise
            for (int i = 0; i < 64; ++i) bytes += char(random());
            return bytes;
        case 1:  // no start byte
            return std::string(16, '\x11');
        case 2: {  // a heartbeat with a wrong end byte
            HalvexBase::ClientHeartbeatMsg m;
            bytes = rawlink::Wire(m);
            bytes.back() = '\xE1';
            return bytes;
        }
        default: {  // a P81 whose header length disagrees with its names
            bytes = rawlink::VConnRequest(0x10080001, "login.loginproxy", 1);
            bytes[21 + 6] = char(bytes[21 + 6] + 3);
            return bytes;
        }
    }
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * double(v.size())))];
}

}  // namespace storm

struct StormResult {
    static constexpr double kP95GoalMs = 50;
    static constexpr double kPeakGoalMb = 150;
    double loginP50Ms = 0, loginP95Ms = 0, quietP95Ms = 0, peakRssMb = 0;
    size_t logins = 0;
    int failedLogins = 0;
    bool pass() const { return loginP95Ms < kP95GoalMs && peakRssMb < kPeakGoalMb; }
};

// False (with the reason) when the storm could not run.
inline bool RunStorm(const std::string& program, StormResult& out, std::string& error) {
    using namespace storm;
    signal(SIGPIPE, SIG_IGN);
    std::string pattern = (std::filesystem::temp_directory_path() / "hx_storm_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error = "can't make a data folder";
        return false;
    }
    const std::string dataDir = pattern;
    Server server;
    // HX_STORM_LOG names a file that keeps the server's output.
    if (!server.start(program, dataDir, {"--sim-period", "1000"}, kDescriptors, getenv("HX_STORM_LOG"))) {
        error = "the data server " + program + " did not start";
        server.stop();
        std::filesystem::remove_all(dataDir);
        return false;
    }
    const uint16_t port = server.port;
    printf("storm: data server pid %d on port %u, descriptor limit %llu\n", server.pid, port,
           static_cast<unsigned long long>(kDescriptors));
    long rss = 0, baseline = 0;
    server.memory(baseline, rss);
    // The reference: the same logins on a quiet server.
    std::vector<double> quiet;
    for (int i = 0; i < 40; ++i) {
        auto t0 = Clock::now();
        Socket s;
        int32_t code = s.connect(port) ? rawlink::Login(s, "demo", "demo", nullptr, 1000ms) : -1;
        quiet.push_back(code == 0 ? std::chrono::duration<double, std::milli>(Clock::now() - t0).count()
                                  : 1000);
    }

    std::atomic<bool> stormOn{true};
    std::atomic<long> peakRss{0};
    std::atomic<long> peakDescriptors{0};
    std::thread sampler([&] {
        const std::string fdDir = "/proc/" + std::to_string(server.pid) + "/fd";
        while (stormOn) {
            long now = 0, hwm = 0;
            server.memory(now, hwm);
            peakRss = std::max(peakRss.load(), now);
            std::error_code ec;
            long fds = 0;
            for (auto it = std::filesystem::directory_iterator(fdDir, ec);
                 !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
                ++fds;
            peakDescriptors = std::max(peakDescriptors.load(), fds);
            std::this_thread::sleep_for(20ms);
        }
    });

    // The one client that matters: a valid login, over and over, each on a new link.
    std::mutex latencyMutex;
    std::vector<double> latencies;
    std::atomic<int> loginFailures{0};
    std::thread prober([&] {
        while (stormOn) {
            auto t0 = Clock::now();
            Socket s;
            int32_t code = s.connect(port) ? rawlink::Login(s, "demo", "demo", nullptr, 1000ms) : -1;
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (code != 0) {
                ++loginFailures;
                ms = 1000;
            }
            {
                std::lock_guard<std::mutex> lock(latencyMutex);
                latencies.push_back(ms);
            }
            std::this_thread::sleep_for(10ms);
        }
    });

    auto stormStart = Clock::now();
    // 300 idle links, held open.
    std::vector<std::unique_ptr<Socket>> idle;
    int idleConnected = 0;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<Socket>());
        idleConnected += idle.back()->connect(port, 0, 500ms);
    }
    // 20 frames that announce 100 MiB and stop after their first 256 KiB.
    std::vector<std::unique_ptr<Socket>> huge;
    std::atomic<int> hugeClosed{0};
    std::thread hugeSender([&] {
        for (int i = 0; i < kHugeFrames; ++i) {
            auto s = std::make_unique<Socket>();
            if (!s->connect(port, 0, 500ms)) continue;
            std::string head("\xB0\x50\x81\x06\x40\x00\x00", 7);
            head += std::string(256 * 1024, 'h');
            s->send(head, 300ms);
            hugeClosed += s->waitClosed(500ms);
            huge.push_back(std::move(s));
        }
    });
    // Clients that send heartbeats and virtual-connection requests as fast as they can (2 MB at most)
    // and never read the answers: 10 logged in, 20 without a login.
    std::atomic<int> nonReadingDropped{0};
    std::vector<std::thread> nonReaders;
    for (int i = 0; i < kNonReading + kNonReadingBeforeLogin; ++i) {
        nonReaders.emplace_back([&, loggedIn = i < kNonReading] {
            Socket s;
            uint64_t address = 0;
            if (!s.connect(port, 4096, 500ms)) return;
            if (loggedIn ? rawlink::Login(s, "demo", "demo", &address, 1000ms) != 0
                         : (address = s.handshake(1000ms)) == 0)
                return;
            HalvexBase::ClientHeartbeatMsg heartbeat;
            heartbeat.setSrcAddr(address);
            heartbeat.setDestAddr(address & ~0x1FFFFull);
            std::string burst;
            for (uint32_t k = 1; burst.size() < 64 * 1024; ++k)
                burst += rawlink::Wire(heartbeat) + rawlink::VConnRequest(address, "q", k % 300 + 1);
            for (size_t sent = 0; stormOn;) {
                if (sent >= kNonReadingBytes) {
                    // Still not reading: only whether the server closed the link.
                    pollfd p{s.fd, POLLRDHUP, 0};
                    if (poll(&p, 1, 200) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                        ++nonReadingDropped;
                        break;
                    }
                } else if (s.send(burst, 200ms)) {
                    sent += burst.size();
                } else if (errno == EPIPE || errno == ECONNRESET) {
                    ++nonReadingDropped;
                    break;
                }
            }
        });
    }
    // 1,000 malformed links, four at a time.
    std::atomic<int> malformedDone{0}, malformedClosed{0};
    std::vector<std::thread> malformed;
    for (int t = 0; t < 4; ++t) {
        malformed.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < kMalformed / 4; ++i) {
                Socket s;
                if (s.connect(port, 0, 500ms)) {
                    s.send(Garbage(i, random), 200ms);
                    malformedClosed += s.waitClosed(500ms);
                }
                ++malformedDone;
            }
        });
    }
    for (auto& t : malformed) t.join();
    hugeSender.join();
    while (Clock::now() - stormStart < kStormTime) std::this_thread::sleep_for(50ms);
    stormOn = false;
    for (auto& t : nonReaders) t.join();
    prober.join();
    sampler.join();
    double stormSeconds = std::chrono::duration<double>(Clock::now() - stormStart).count();
    long endRss = 0, hwm = 0;
    server.memory(endRss, hwm);
    idle.clear();
    huge.clear();
    uint64_t logBytes = server.logBytes.load();
    server.stop();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);

    double p50 = Percentile(latencies, 0.50), p95 = Percentile(latencies, 0.95);
    double worst = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    printf(
        "storm: %.1f s: %d malformed links (%d closed by the server), %d huge frames (%d closed), "
        "%d non-reading clients (%d dropped), %d of %d idle links connected\n",
        stormSeconds, malformedDone.load(), malformedClosed.load(), kHugeFrames, hugeClosed.load(),
        kNonReading + kNonReadingBeforeLogin, nonReadingDropped.load(), idleConnected, kIdle);
    printf("storm: quiet server: login time median %.1f ms, 95th percentile %.1f ms\n",
           Percentile(quiet, 0.5), Percentile(quiet, 0.95));
    printf(
        "storm: %zu logins, %d failed; login time median %.1f ms, 95th percentile %.1f ms (%.1f times the "
        "quiet "
        "one), worst %.1f ms\n",
        latencies.size(), loginFailures.load(), p50, p95, p95 / std::max(0.001, Percentile(quiet, 0.95)),
        worst);
    printf(
        "storm: server RSS %.1f MB before, %.1f MB peak sampled, %.1f MB peak (VmHWM), %.1f MB at the end; "
        "%.1f KB of log; at most %ld descriptors open\n",
        baseline / 1024.0, peakRss.load() / 1024.0, hwm / 1024.0, endRss / 1024.0, logBytes / 1024.0,
        peakDescriptors.load());
    out.loginP50Ms = p50;
    out.loginP95Ms = p95;
    out.quietP95Ms = Percentile(quiet, 0.95);
    out.peakRssMb = hwm / 1024.0;
    out.logins = latencies.size();
    out.failedLogins = loginFailures.load();
    printf("storm: %s (95th percentile under %.0f ms, peak RSS under %.0f MB)\n",
           out.pass() ? "PASS" : "FAIL", StormResult::kP95GoalMs, StormResult::kPeakGoalMb);
    fflush(stdout);
    return true;
}

}  // namespace benchserver
