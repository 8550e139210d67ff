// The client's receive path (framing checks, frame handler, each read's frames in a batch whose messages
// are made when asked for, here every one of them, as the connector's modules ask for each; handed on to
// the client service's receive queue as the connector hands them, the service's receive thread taking them
// off; every body's bytes read) against memcpy of the same bytes. The stream reaches the parser as the
// connector reads a busy link: in pieces of what it takes from the socket per turn, one parse per piece,
// so frames straddle pieces as they do on a real link.
#include <benchmark/benchmark.h>
#include <event2/buffer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FrameStream.h"
#include "bench/Ratio.h"
#include "net/LESTcpConnector.h"
#include "net/TClientParse.h"
#include "net/TClientService.h"

using namespace HalvexBase;

namespace {

constexpr size_t kReadBytes = LESTcpConnector::kBurstRead;

AbstractClientService::Options Quiet() {
    AbstractClientService::Options o;
    o.scheduleGapCheck = false;
    return o;
}

struct Receiver {
    explicit Receiver(size_t frameSize)
        : stream(netbench::MakeFrameStream(frameSize, "quotes", &frames)),
          copy(stream.size()),
          service(Quiet()) {
        // The connector's hand-on: the read's messages go to the service's receive queue.
        parser.OnMessages = [this](ReceivedMessages& read, int) {
            // Every message made, as the connector's modules ask for each, and every byte of its body
            // read, as a reader of the data does: a bandwidth row then moves the bytes it counts.
            for (size_t i = 0; i < read.size(); ++i) {
                size_t n = 0;
                const auto* body = static_cast<const unsigned char*>(read[i].getBodyData(&n));
                bodyBytes += n;
                uint64_t sum = 0;
                for (size_t k = 0; k + 8 <= n; k += 8) {
                    uint64_t word;
                    std::memcpy(&word, body + k, 8);
                    sum += word;
                }
                for (size_t k = n & ~size_t{7}; k < n; ++k) sum += body[k];
                checksum += sum;
            }
            service.postReceivedMessages(read);
            delivered += read.size();
        };
        parser.OnFrameReceived = [this](void*) { ++reads; };
        in = evbuffer_new();
    }
    ~Receiver() { evbuffer_free(in); }

    // The whole stream through the parser; false when it did not come out whole.
    bool receive() {
        size_t before = delivered;
        for (size_t at = 0; at < stream.size(); at += kReadBytes) {
            evbuffer_add_reference(in, stream.data() + at, std::min(kReadBytes, stream.size() - at), nullptr,
                                   nullptr);
            bool close = false;
            parser.ParseL2Frames(in, 0, close, nullptr);
            if (close) return false;
        }
        return evbuffer_get_length(in) == 0 && delivered - before == frames;
    }
    void memcpyAll() {
        memcpy(copy.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }

    size_t frames = 0;
    std::string stream;
    std::vector<char> copy;
    TClientParse parser;
    TClientService service;
    evbuffer* in = nullptr;
    size_t delivered = 0;
    size_t bodyBytes = 0;
    uint64_t checksum = 0;
    size_t reads = 0;
};

void BM_ReceivePath(benchmark::State& state) {
    const size_t frameSize = static_cast<size_t>(state.range(0));
    Receiver r(frameSize);
    for (auto _ : state) {
        if (!r.receive()) {
            state.SkipWithError("stream not received whole");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * r.frames));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.stream.size()));
    // Bandwidth against memcpy: memcpy time over receive time.
    // Wall time: the receive queue holds at most half the stream's bytes, so receive() waits for the
    // receive thread whenever that thread falls behind (on a busy machine, whenever it is not running).
    // Rounds of 0.2 s, as the other wall-clock rows: on a busy machine a round's blocks then span many of
    // the scheduler's slices (milliseconds) instead of falling wholly inside or outside one.
    bench::Ratio ratio = bench::MeasureWall([&] { r.memcpyAll(); }, [&] { r.receive(); }, 11, 0.2);
    benchmark::DoNotOptimize(r.checksum);
    state.counters["x_memcpy"] = ratio.median;
    std::string name =
        frameSize >= 1024 ? std::to_string(frameSize >> 10) + " KiB" : std::to_string(frameSize) + "-byte";
    bench::Report("client receive path bandwidth through the hand-on, " + name + " frames",
                  "memcpy of the same bytes", ratio, bench::AtLeast(frameSize >= 1024 ? 0.7 : 0.1));
    if (frameSize < 1024) {
        // Frames per second in interleaved rounds, as the ratio rows are.
        std::vector<double> rates;
        for (int round = 0; round < 11; ++round) {
            const double t0 = bench::WallSeconds();
            for (int k = 0; k < 4; ++k) r.receive();
            rates.push_back(4.0 * static_cast<double>(r.frames) / (bench::WallSeconds() - t0) / 1e6);
        }
        bench::Report("client receive path, " + name + " frames through the hand-on (M frames/s)",
                      "1 M frames/s", bench::RatioOf(rates), bench::AtLeast(5));
    }
}

}  // namespace

BENCHMARK(BM_ReceivePath)->Arg(100)->Arg(64 << 10)->Iterations(5);
