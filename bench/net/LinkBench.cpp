// The client service's throughput (receive thread -> modules -> application thread) for 100-byte
// messages, and one message round trip over loopback through the whole link beside a raw TCP
// ping-pong of the same size in the same run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "DataServer.h"
#include "net/AppMessageHandler.h"
#include "net/CMSMessageP81.h"
#include "net/ClientConfig.h"
#include "net/IClientEventListener.h"
#include "net/SequenceMsgSortModule.h"
#include "net/TClientLowModule.h"
#include "net/TClientService.h"
#include "net/TClientVConnAcceptModule.h"

using namespace HalvexBase;

namespace {

// Measures the client service in two ways: batches posted straight into its receive queue, and
// single messages echoed by a loopback server. Both install the same modules and end in a counting
// handler, which wakes the benchmark thread once a goal is reached. The goal has to be set before
// anything is posted, because the handler signals only when its count has reached the target. The
// socket ping-pong, run after the timed link loop, gives the round trip a baseline.
constexpr size_t kBodyBytes = 100;

class CountingHandler : public AppMessageHandler {
  public:
    void handleMessage(const std::shared_ptr<CMSMessage>&) override {
        // Below the target this costs only an atomic increment and a load, so a batch of 20000
        // does not take the lock for every message.
        if (++count >= target) {
            // Taking the lock before notifying closes the gap between the waiter's test of the
            // count and its going to sleep, in which the wake-up would be lost.
            std::lock_guard<std::mutex> lock(mutex);
            cond.notify_all();
        }
    }
    void waitFor(uint64_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return count.load() >= n; });
    }
    std::atomic<uint64_t> count{0};
    // Starts at the maximum so that no message signals until a benchmark sets a goal.
    std::atomic<uint64_t> target{UINT64_MAX};
    std::mutex mutex;
    std::condition_variable cond;
};

AbstractClientService::Options Quiet() {
    AbstractClientService::Options o;
    o.scheduleGapCheck = false;
    return o;
}

void AddClientModules(TClientService& service) {
    service.addMsgModule(std::make_shared<TClientLowModule>());
    service.addMsgModule(std::make_shared<TClientVConnAcceptModule>());
    // This module keeps a raw pointer to the service, so it must not be used after the service is
    // gone.
    service.addMsgModule(std::make_shared<SequenceMsgSortModule>(0, &service));
}

std::shared_ptr<CMSMessageP81> Message() {
    auto m = CMSMessageP81::create();
    m->setDestAddr(0x10080000);
    char body[kBodyBytes];
    memset(body, 'm', sizeof(body));
    m->setBody(body, sizeof(body));
    return m;
}

// Messages per second from the receive queue through the three client modules to the application.
void BM_ServiceThroughput(benchmark::State& state) {
    TClientService service(Quiet());
    CountingHandler handler;
    service.setAppMessageHandler(&handler);
    AddClientModules(service);
    const int batch = 20000;
    std::vector<std::shared_ptr<CMSMessage>> messages;
    // Built before the timed loop and posted again in every round, so creating messages is not
    // part of the measured time.
    for (int i = 0; i < batch; ++i) messages.push_back(Message());
    for (auto _ : state) {
        uint64_t goal = handler.count.load() + batch;
        handler.target = goal;
        for (auto& m : messages) service.postReceivedMessage(m);
        handler.waitFor(goal);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

class ConnectedListener : public IClientEventListener {
  public:
    void onConnectServer(const std::string&) override {}
    void onHandshake(ExAddress, bool) override { up = true; }
    void onDisconnected(ExAddress, int, const std::string&) override {}
    // Atomic because the handshake callback sets it while the benchmark thread polls it.
    std::atomic<bool> up{false};
};

// Returns the mean seconds per round trip of kBodyBytes each way between this thread and an echo
// thread.
double RawPingPongSeconds(int rounds) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero, so the system picks a free one; getsockname then writes it into the
    // same structure, which connect uses below.
    bind(listener, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    listen(listener, 1);
    socklen_t len = sizeof(sin);
    getsockname(listener, reinterpret_cast<sockaddr*>(&sin), &len);
    std::thread echo([listener] {
        int peer = accept(listener, nullptr, nullptr);
        int one = 1;
        // Turns off Nagle's algorithm, as on the client socket, so small writes are not held back
        // waiting for acknowledgements.
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        char buf[kBodyBytes];
        for (;;) {
            size_t got = 0;
            // TCP keeps no message boundaries: 100 bytes may arrive as 60 and then 40, so the loop
            // gathers a whole message before echoing it.
            while (got < sizeof(buf)) {
                ssize_t n = recv(peer, buf + got, sizeof(buf) - got, 0);
                if (n <= 0) {
                    close(peer);
                    return;
                }
                got += static_cast<size_t>(n);
            }
            if (send(peer, buf, sizeof(buf), MSG_NOSIGNAL) <= 0) break;
        }
        close(peer);
    });
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    char buf[kBodyBytes] = {};
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        send(fd, buf, sizeof(buf), MSG_NOSIGNAL);
        size_t got = 0;
        while (got < sizeof(buf)) {
            ssize_t n = recv(fd, buf + got, sizeof(buf) - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Closing this end makes the echo thread's recv return 0 and the thread finish. Joining first
    // would wait forever.
    close(fd);
    echo.join();
    close(listener);
    return seconds / rounds;
}

// One message out through the send thread and the connector, echoed by the loopback server, and back
// through the parser, the receive thread and the modules to the application thread.
void BM_LinkRoundTrip(benchmark::State& state) {
    dataserver::ServerOptions options;
    options.echo = true;
    dataserver::DataServer server(options);
    std::string error;
    if (!server.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    TClientService service(Quiet());
    service.setConfig(CreateClientConfig("127.0.0.1", server.port()));
    auto listener = std::make_shared<ConnectedListener>();
    service.addEventListener(listener);
    CountingHandler handler;
    service.setAppMessageHandler(&handler);
    AddClientModules(service);
    std::string text;
    service.connect(text, 5);
    // Waits for both the handshake callback and the service's own state, for at most 500 sleeps of
    // 10 ms, about five seconds.
    for (int i = 0; i < 500 && !(listener->up && service.isConnected()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!service.isConnected()) {
        state.SkipWithError("no connection to the loopback server");
        return;
    }
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // One message is in flight at a time, so each iteration is a full round trip and not a
        // share of a pipelined stream.
        uint64_t goal = handler.count.load() + 1;
        handler.target = goal;
        service.postMessage(Message());
        handler.waitFor(goal);
    }
    double perTrip = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                     static_cast<double>(std::max<int64_t>(1, state.iterations()));
    double raw = RawPingPongSeconds(2000);
    state.counters["raw_tcp_us"] = raw * 1e6;
    state.counters["link_us"] = perTrip * 1e6;
    // A link trip of 30 us beside a raw trip of 10 us gives 3; a raw time of zero gives 0 instead
    // of a division by zero.
    state.counters["x_raw_tcp"] = raw > 0 ? perTrip / raw : 0;
    service.closeConnector();
}

}  // namespace

BENCHMARK(BM_ServiceThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time is used because much of the work happens on other threads, which this thread's
// CPU time would leave out.
BENCHMARK(BM_LinkRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
