// The clients of the data server's load runs (bench_server's load rows and soak_server): raw loopback
// links, each logged in as demo with its own statement (DistinctStatement), driven by one epoll loop
// that reads every answer and push; first answers timed from the commit sent to the whole answer
// received.
#pragma once

#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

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
#include "connect/ZsdbPacket.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tests/server/RawLink.h"

namespace benchserver {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kChannel = 30;
constexpr uint32_t kLoginRes = 0x5A01;
constexpr uint32_t kQuoteRes = 0x5A02;

inline double Ms(Clock::duration d) {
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
        // One login first: the many at once come from a machine the account gave a token, which its cap
        // of attempts lets by.
        {
            rawlink::Socket first;
            if (!first.connect(m_port) || rawlink::Login(first, "demo", "demo") != 0) {
                error = "the first login failed";
                return false;
            }
        }
        // Fewer logins under way than the tokens an account keeps: the token a login carries is still
        // among them when the server reads it.
        constexpr size_t kAtOnce = 12;
        // Each login's password check takes the server's loop some 5-15 ms (a memory-hard hash): 10,000
        // take minutes.
        auto end = Clock::now() + std::max<Clock::duration>(120s, count * 30ms);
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
                // As one terminal: each login sends the token of the last right one, which lets it
                // past the account's cap of attempts from unknown machines.
                c.socket.send(rawlink::Request(c.address, "login.loginproxy", kLoginRes,
                                               rawlink::LoginBody("demo", "demo", rawlink::ThisMachine())));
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
                if (!a.extraText.empty()) rawlink::ThisMachine().tokens["demo"] = a.extraText;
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
inline double StolenSeconds() {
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

}  // namespace benchserver
