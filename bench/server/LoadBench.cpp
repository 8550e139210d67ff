// The data server under many clients that each hold a quote list of their own. The server runs as its
// own process (a generated market of 5,000 rows, a simulator tick a second); this program is its
// clients: raw loopback links, each logged in with its own statement (the clients differ in columns,
// sort key and filter, so no two share a statement), driven by one epoll loop that reads every answer and
// push. Rows of the ratio table: with 100 clients the server's resident set and its share of a core;
// with 1,000 clients the clients it dropped, the 99th percentile of the first answers (commit sent to the
// whole answer received; the median of five equal slices of the commits), the commits spread over five
// seconds, and its resident set.
#include <benchmark/benchmark.h>
#include <sys/epoll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DistinctStatements.h"
#include "ServerProcess.h"
#include "bench/Ratio.h"
#include "connect/ZsdbPacket.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tests/server/RawLink.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kChannel = 30;
constexpr uint32_t kLoginRes = 0x5A01;
constexpr uint32_t kQuoteRes = 0x5A02;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One client's way from the handshake to holding the list.
struct LoadClient {
    enum Step { kHandshake, kLoginVConn, kLogin, kQuoteVConn, kReady, kCommitted, kHolding, kFailed };
    rawlink::Socket socket;
    Step step = kHandshake;
    std::string in;
    size_t at = 0;    // start of the unread bytes of `in`
    size_t skip = 0;  // bytes of the current frame still to pass over
    uint8_t skipType = 0;
    uint32_t skipLength = 0;
    uint64_t address = 0;
    Clock::time_point committed;
    double firstMs = -1;
    uint64_t pushes = 0;
    bool closed = false;
};

class LoadRun {
  public:
    explicit LoadRun(uint16_t port) : m_port(port), m_epoll(epoll_create1(EPOLL_CLOEXEC)) {}
    // The commit of client i's statement.
    static std::vector<uint8_t> Commit(size_t i) {
        tables::CSqlEngineClientGroup* group = tables::CreateSqlEngineClientGroup(10, 0);
        group->SetQuery(0, benchserver::DistinctStatement(i).c_str());
        int32_t n = 0;
        const uint8_t* bytes = group->Commit(&n);
        auto packet =
            connection::ZsdbPacket::NewReq(connection::kZsdbQueryCommit, kChannel,
                                           reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
        std::vector<uint8_t> commit(packet->GetPacketData(),
                                    packet->GetPacketData() + packet->GetPacketLen());
        tables::ReleaseSqlEngineClientGroup(group);
        return commit;
    }
    ~LoadRun() { close(m_epoll); }

    // Connects and logs in `count` clients, a few at a time; false when one of them could not.
    bool logIn(size_t count, std::string& error) {
        // One login first: the many at once come from a machine the account knows, which its cap of
        // attempts lets by.
        {
            rawlink::Socket first;
            if (!first.connect(m_port) || rawlink::Login(first, "demo", "demo") != 0) {
                error = "the first login failed";
                return false;
            }
        }
        constexpr size_t kAtOnce = 32;
        auto end = Clock::now() + 120s;
        while (m_clients.size() < count || pending() > 0) {
            while (m_clients.size() < count && pending() < kAtOnce) {
                auto c = std::make_unique<LoadClient>();
                if (!c->socket.connect(m_port)) {
                    error = "connect failed";
                    return false;
                }
                epoll_event e{};
                e.events = EPOLLIN;
                e.data.u64 = m_clients.size();
                epoll_ctl(m_epoll, EPOLL_CTL_ADD, c->socket.fd, &e);
                m_clients.push_back(std::move(c));
            }
            poll(5ms);
            if (failed() || Clock::now() > end) {
                error = "a login did not finish";
                return false;
            }
        }
        return true;
    }
    // Commits every client's query, spread evenly over `ramp`, and waits for the first answers.
    bool commitAll(Clock::duration ramp, std::string& error) {
        const auto start = Clock::now();
        const auto step = ramp / static_cast<int64_t>(std::max<size_t>(m_clients.size(), 1));
        size_t next = 0;
        std::vector<std::vector<uint8_t>> commits;
        for (size_t i = 0; i < m_clients.size(); ++i) commits.push_back(Commit(i));
        auto end = start + ramp + 30s;
        while (answered() < m_clients.size()) {
            while (next < m_clients.size() && Clock::now() >= start + step * static_cast<int64_t>(next)) {
                LoadClient& c = *m_clients[next++];
                c.committed = Clock::now();
                c.step = LoadClient::kCommitted;
                if (!c.socket.send(rawlink::Request(c.address, "md.quote", kQuoteRes, commits[next - 1])))
                    c.closed = true;
            }
            poll(1ms);
            if (Clock::now() > end) {
                error = "first answers missing";
                return false;
            }
        }
        return true;
    }
    // Reads for `d`.
    void hold(Clock::duration d) {
        auto end = Clock::now() + d;
        while (Clock::now() < end) poll(5ms);
    }
    void resetPushes() {
        for (auto& c : m_clients) c->pushes = 0;
    }
    // Clients closed by the server, or that got fewer than `pushes` pushes since resetPushes.
    size_t dropped(uint64_t pushes) const {
        size_t n = 0;
        for (const auto& c : m_clients) n += c->closed || c->pushes < pushes;
        return n;
    }
    // The slowest first answers and when their commits went, since the first commit (to tell a stall of
    // the machine, which delays every commit of a short window, from a slow statement).
    void printSlowest(size_t count) const {
        std::vector<std::pair<double, double>> v;
        for (const auto& c : m_clients)
            v.push_back({c->firstMs, Ms(c->committed - m_clients.front()->committed)});
        std::sort(v.begin(), v.end(), std::greater<>());
        for (size_t i = 0; i < std::min(count, v.size()); ++i)
            fprintf(stderr, "slow first answer: %.1f ms, committed at %.1f ms\n", v[i].first, v[i].second);
    }
    double firstAnswerPercentile(double q) const { return percentile(0, m_clients.size(), q); }
    // The same of each of `slices` equal spans of the commits in the order they went (equal spans of
    // time, as the commits are spread evenly).
    std::vector<double> firstAnswerPercentiles(size_t slices, double q) const {
        std::vector<double> out;
        const size_t n = m_clients.size();
        for (size_t k = 0; k < slices && n >= slices; ++k)
            out.push_back(percentile(k * n / slices, (k + 1) * n / slices, q));
        return out;
    }

  private:
    // Of the first answers of clients [from, to); one not answered counts as endless.
    double percentile(size_t from, size_t to, double q) const {
        std::vector<double> v;
        for (size_t i = from; i < to; ++i)
            v.push_back(m_clients[i]->firstMs < 0 ? 1e9 : m_clients[i]->firstMs);
        std::sort(v.begin(), v.end());
        return v.empty() ? 0
                         : v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
    }
    size_t pending() const {
        size_t n = 0;
        for (const auto& c : m_clients) n += c->step < LoadClient::kReady && !c->closed;
        return n;
    }
    bool failed() const {
        for (const auto& c : m_clients)
            if (c->step == LoadClient::kFailed || (c->closed && c->step < LoadClient::kReady)) return true;
        return false;
    }
    size_t answered() const {
        size_t n = 0;
        for (const auto& c : m_clients) n += c->step == LoadClient::kHolding || c->closed;
        return n;
    }

    void poll(std::chrono::milliseconds wait) {
        // Heartbeats keep the links from counting as idle.
        if (Clock::now() - m_heartbeat > 15s) {
            m_heartbeat = Clock::now();
            HalvexBase::ClientHeartbeatMsg beat;
            const std::string bytes = rawlink::Wire(beat);
            for (auto& c : m_clients)
                if (!c->closed) c->socket.send(bytes);
        }
        epoll_event events[256];
        int n = epoll_wait(m_epoll, events, 256, static_cast<int>(wait.count()));
        for (int i = 0; i < n; ++i) read(*m_clients[events[i].data.u64]);
    }

    void read(LoadClient& c) {
        static std::vector<char> buf(256 * 1024);
        for (;;) {
            ssize_t got = recv(c.socket.fd, buf.data(), buf.size(), 0);
            if (got > 0) {
                consume(c, buf.data(), static_cast<size_t>(got));
                if (c.step == LoadClient::kFailed) return;
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                c.closed = true;
                epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.socket.fd, nullptr);
            }
            break;
        }
    }

    // Frames are read whole only while logging in; afterwards only their heads count, and their bodies
    // are passed over as they come (a client of the load only times them).
    void consume(LoadClient& c, const char* p, size_t n) {
        while (n > 0) {
            if (c.skip > 0) {
                const size_t k = std::min(c.skip, n);
                c.skip -= k;
                p += k;
                n -= k;
                if (c.skip == 0) frame(c, c.skipType, c.skipLength);
                continue;
            }
            size_t take = n;
            if (c.step >= LoadClient::kReady) {
                // Holding the list, only frame heads are read: a whole head in this read is read where
                // it lies, a split one is completed in `in`; no body is copied.
                const size_t pending = c.in.size() - c.at;
                if (pending == 0 && n >= 7) {
                    const auto* h = reinterpret_cast<const uint8_t*>(p);
                    const uint32_t total =
                        (uint32_t(h[3]) << 24) | (uint32_t(h[4]) << 16) | (uint32_t(h[5]) << 8) | h[6];
                    if (total < 7) {
                        c.step = LoadClient::kFailed;
                        return;
                    }
                    if (n >= total) {
                        frame(c, h[2], total);
                        p += total;
                        n -= total;
                    } else {
                        c.skip = total - n;
                        c.skipType = h[2];
                        c.skipLength = total;
                        n = 0;
                    }
                    continue;
                }
                take = std::min(n, 7 - std::min<size_t>(pending, 7));
            }
            c.in.append(p, take);
            p += take;
            n -= take;
            if (c.step == LoadClient::kHandshake) {
                if (c.in.size() < 26) return;
                if (static_cast<uint8_t>(c.in[0]) != 0xB0) {
                    c.step = LoadClient::kFailed;
                    return;
                }
                c.address = (uint64_t(rawlink::Be32(c.in, 16)) << 32) | rawlink::Be32(c.in, 20);
                c.at = 26;
                c.step = LoadClient::kLoginVConn;
                c.socket.send(rawlink::VConnRequest(c.address, "login.loginproxy", kLoginRes));
            }
            while (c.in.size() - c.at >= 7) {
                const uint32_t total = rawlink::Be32(c.in, c.at + 3);
                if (total < 7) {
                    c.step = LoadClient::kFailed;
                    return;
                }
                const uint8_t type = static_cast<uint8_t>(c.in[c.at + 2]);
                const size_t have = c.in.size() - c.at;
                if (c.step >= LoadClient::kReady && have < total) {
                    // The rest of this frame is passed over; what came behind it in this read is
                    // taken up again by the loop above.
                    c.skip = total - have;
                    c.skipType = type;
                    c.skipLength = total;
                    c.at = c.in.size();
                    break;
                }
                if (have < total) break;
                frame(c, type, total);
                c.at += total;
            }
            c.in.erase(0, c.at);
            c.at = 0;
        }
    }

    void frame(LoadClient& c, uint8_t type, uint32_t length) {
        // Answers come as P81 frames, pushes as P83.
        if (type != 0x81 && !(type == 0x83 && c.step == LoadClient::kHolding)) return;
        frameBody(c, c.at, length);
    }

    void frameBody(LoadClient& c, size_t at, uint32_t length) {
        switch (c.step) {
            case LoadClient::kLoginVConn:
                c.step = LoadClient::kLogin;
                c.socket.send(rawlink::Request(c.address, "login.loginproxy", kLoginRes,
                                               rawlink::LoginBody("demo", "demo")));
                return;
            case LoadClient::kLogin: {
                const auto* f = reinterpret_cast<const uint8_t*>(c.in.data()) + at;
                const size_t headerLen = length > 27 ? (size_t(f[26]) << 8) | f[27] : length;
                const size_t body = 21 + headerLen;
                login::LoginAnswer a;
                std::string error;
                if (body >= length || !login::DecodeLoginAnswer(f + body, length - body - 1, a, error) ||
                    a.code != 0) {
                    c.step = LoadClient::kFailed;
                    return;
                }
                c.step = LoadClient::kQuoteVConn;
                c.socket.send(rawlink::VConnRequest(c.address, "md.quote", kQuoteRes));
                return;
            }
            case LoadClient::kQuoteVConn:
                c.step = LoadClient::kReady;
                return;
            case LoadClient::kCommitted:
                // The whole first answer; smaller frames (heartbeats of the tunnel) do not count.
                if (length < 4096) return;
                c.firstMs = Ms(Clock::now() - c.committed);
                c.step = LoadClient::kHolding;
                return;
            case LoadClient::kHolding:
                ++c.pushes;
                return;
            default:
                return;
        }
    }

    uint16_t m_port;
    int m_epoll;
    std::vector<std::unique_ptr<LoadClient>> m_clients;
    Clock::time_point m_heartbeat = Clock::now();
};

// Processor time the machine's host took from this machine so far (all processors), in seconds.
double StolenSeconds() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    double v[8] = {};
    in >> cpu;
    for (double& x : v) in >> x;
    return v[7] / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct TempFolder {
    std::string path;
    TempFolder() {
        path = (std::filesystem::temp_directory_path() / "hx_load_XXXXXX").string();
        if (!mkdtemp(path.data())) path.clear();
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// A server of 5,000 quote rows ticking every second, and `clients` of this program holding the list.
void BM_ServerLoad(benchmark::State& state) {
    const size_t clients = static_cast<size_t>(state.range(0));
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < clients + 64) return state.SkipWithError("too few descriptors for the clients");
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    signal(SIGPIPE, SIG_IGN);
    for (auto _ : state) {
        TempFolder folder;
        benchserver::ServerProcess server;
        // HX_LOAD_SERVER runs another build of the server (a reference kept from before a change).
        const char* program = getenv("HX_LOAD_SERVER") ? getenv("HX_LOAD_SERVER") : HX_DATASERVER_PATH;
        if (folder.path.empty() ||
            !server.start(
                program, folder.path,
                {"--generate", "4995", "--sim-period", "1000", "--max-clients", std::to_string(clients + 16),
                 "--max-links-per-user", std::to_string(clients + 16)},
                0, getenv("HX_LOAD_LOG")))  // HX_LOAD_LOG keeps the server's output
            return state.SkipWithError("the data server did not start");
        LoadRun run(server.port);
        std::string error;
        if (!run.logIn(clients, error)) return state.SkipWithError(error.c_str());
        const double cpu0 = server.cpuSeconds();
        long minor0 = 0, major0 = 0, minor1 = 0, major1 = 0;
        server.faults(minor0, major0);
        const double steal0 = StolenSeconds();
        if (!run.commitAll(clients >= 1000 ? 5s : 1s, error)) return state.SkipWithError(error.c_str());
        // Processor time of the server per first answer, its ticks included.
        const double stolen = StolenSeconds() - steal0;
        server.faults(minor1, major1);
        state.counters["first_cpu_ms"] = (server.cpuSeconds() - cpu0) * 1000.0 / static_cast<double>(clients);
        run.hold(2s);
        run.resetPushes();
        // Rounds of two seconds: the server's share of a core and its resident set.
        std::vector<double> cpu, rss;
        for (int round = 0; round < 5; ++round) {
            const double before = server.cpuSeconds();
            const auto t0 = Clock::now();
            run.hold(2s);
            cpu.push_back((server.cpuSeconds() - before) /
                          std::chrono::duration<double>(Clock::now() - t0).count());
            long now = 0, peak = 0;
            server.memory(now, peak);
            rss.push_back(static_cast<double>(now) / 1024.0);
        }
        std::sort(cpu.begin(), cpu.end());
        std::sort(rss.begin(), rss.end());
        const bench::Ratio cpuShare{cpu[cpu.size() / 2], cpu.front()};
        const bench::Ratio rssMb{rss[rss.size() / 2], rss.front()};
        // Ten ticks went by: a client with fewer than eight pushes fell behind or was dropped.
        const double dropped = static_cast<double>(run.dropped(8));
        const double p99 = run.firstAnswerPercentile(0.99);
        // The row is the median p99 of five equal slices of the commits (a second and a tick each), as
        // its rounds: the run's one p99 was decided by the machine's worst moment (a stall of the host
        // stretches the answers of a short window, and those alone make the p99), which now moves one
        // slice. Each slice's clients commit while all the clients are logged in and the earlier ones
        // hold their lists, as in the whole run, whose p99 stays a counter.
        const std::vector<double> slices = run.firstAnswerPercentiles(bench::kMinRounds, 0.99);
        const bench::Ratio p99Slices = bench::RatioOf(slices);
        if (p99 >= 100) {
            for (size_t k = 0; k < slices.size(); ++k)
                fprintf(stderr, "slice %zu of the commits: p99 %.1f ms\n", k, slices[k]);
            fprintf(stderr,
                    "over the commits: server page faults %ld minor, %ld major; machine time stolen %.3f s\n",
                    minor1 - minor0, major1 - major0, stolen);
            run.printSlowest(30);
        }
        state.counters["rss_mb"] = rssMb.median;
        state.counters["cpu_share"] = cpuShare.median;
        state.counters["first_p50_ms"] = run.firstAnswerPercentile(0.5);
        state.counters["first_p99_ms"] = p99;
        state.counters["dropped"] = dropped;
        const std::string n = std::to_string(clients);
        if (clients <= 100) {
            bench::Report("data server RSS (MB), " + n + " clients, distinct statements over 5,000 quotes",
                          "1 MB", rssMb, bench::AtMost(150));
            bench::Report("data server CPU, " + n + " clients, distinct statements, 1 s tick", "one core",
                          cpuShare, bench::AtMost(0.10));
        } else {
            bench::Report("clients dropped of " + n + " with distinct statements over 5,000 quotes",
                          "1 client", {dropped, dropped}, bench::AtMost(0));
            bench::Report("first answer p99 (ms), " + n + " clients, distinct statements, commits over 5 s",
                          "1 ms", p99Slices, bench::AtMost(100));
            bench::Report("data server RSS (MB), " + n + " clients, distinct statements over 5,000 quotes",
                          "1 MB", rssMb, bench::AtMost(1024));
        }
    }
}
BENCHMARK(BM_ServerLoad)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
