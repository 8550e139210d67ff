// Frame parsing against a plain memcpy of the same bytes, and MD5 against the system's md5sum.
#include <benchmark/benchmark.h>
#include <event2/buffer.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FrameStream.h"
#include "net/MD5.h"
#include "net/TClientParse.h"

using namespace HalvexBase;

namespace {

// Measures frame parsing and MD5 hashing and attaches a reference speed to each. The parsing runs
// share one body, which refills a libevent buffer with a prepared stream, parses it to the end and
// divides the time per round by that of a plain memcpy. The MD5 run hashes a generated buffer in
// process, then times the md5sum command on the same bytes through a temporary file. Both
// references are taken after the timed loop, so they do not count towards the benchmark's own
// time.
double SecondsOfMemcpy(const std::string& stream, int rounds) {
    std::vector<char> dst(stream.size());
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        memcpy(dst.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

// dispatch: also turn every frame into a message (the client's real receive path).
void ParseFrames(benchmark::State& state, bool dispatch) {
    size_t frames = 0;
    std::string stream = netbench::MakeFrameStream(static_cast<size_t>(state.range(0)), "", &frames);
    TClientParse parser;
    size_t delivered = 0;
    // Without dispatch the parser is left with no message handler, and that is the only difference
    // between the two variants.
    if (dispatch) parser.OnMessage = [&](std::shared_ptr<CMSMessage>, int) { ++delivered; };
    evbuffer* in = evbuffer_new();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // evbuffer_add copies the bytes, so each timed round includes one copy of the stream as
        // well as the parsing.
        evbuffer_add(in, stream.data(), stream.size());
        bool close = false;
        parser.ParseL2Frames(in, 0, close, nullptr);
        // The stream holds whole frames only, so leftover bytes mean parsing stopped early, and
        // they would run into the next round's data.
        if (close || evbuffer_get_length(in) != 0) state.SkipWithError("stream not consumed");
    }
    double perRound = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                      static_cast<double>(state.iterations());
    evbuffer_free(in);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    // Time over time, so 3 means parsing took three times as long as copying; lower is better.
    state.counters["x_memcpy"] = perRound / SecondsOfMemcpy(stream, 20);
    if (dispatch && delivered != state.iterations() * frames) state.SkipWithError("frames lost");
}

void BM_ParseFrames(benchmark::State& state) {
    ParseFrames(state, false);
}
void BM_ParseAndDispatch(benchmark::State& state) {
    ParseFrames(state, true);
}

void BM_Memcpy(benchmark::State& state) {
    size_t frames = 0;
    std::string stream = netbench::MakeFrameStream(static_cast<size_t>(state.range(0)), "", &frames);
    std::vector<char> dst(stream.size());
    for (auto _ : state) {
        memcpy(dst.data(), stream.data(), stream.size());
        // These two calls keep the compiler from dropping a copy whose result is never read.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

// Seconds md5sum needs per buffer of these bytes: the same file is listed many times in one call, and a
// call over an empty file of the same shape takes off the start-up and file-opening time.
double SecondsOfMd5sum(const std::string& bytes) {
    // A writable array, because mkstemp replaces the X characters in place with the name it chose.
    char path[] = "/tmp/hxnet-md5-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    // Aims at 64 MiB per call within 1 to 1000 listings: 64 KiB would need 1024 and is cut to
    // 1000, while 64 MiB is listed once. An empty buffer counts as one byte to avoid dividing by
    // zero.
    size_t repeats = std::clamp<size_t>((64u << 20) / std::max<size_t>(bytes.size(), 1), 1, 1000);
    std::string cmd = "md5sum";
    for (size_t i = 0; i < repeats; ++i) cmd += std::string(" ") + path;
    cmd += " > /dev/null";
    auto run = [&](const std::string& content) {
        // Truncating first stops old content from surviving past a shorter write. A negative
        // result marks failure, since a real time cannot be negative.
        if (ftruncate(fd, 0) != 0 || pwrite(fd, content.data(), content.size(), 0) < 0) return -1.0;
        double best = 1e9;
        // Keeps the fastest of three runs, the one least disturbed by other work on the machine.
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            if (system(cmd.c_str()) != 0) return -1.0;
            best =
                std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    };
    double empty = run(std::string());
    double full = run(bytes);
    close(fd);
    unlink(path);
    if (empty < 0 || full < 0) return 0;
    // With 1000 listings, 0.21 s full and 0.01 s empty give 0.2 ms per buffer.
    return (full - empty) / static_cast<double>(repeats);
}

void BM_MD5(benchmark::State& state) {
    std::string buf(static_cast<size_t>(state.range(0)), '\0');
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(i * 131 + 7);
    for (auto _ : state) {
        HalvexClient::MD5 md5;
        md5.update(buf.data(), static_cast<HalvexClient::MD5::size_type>(buf.size()));
        benchmark::DoNotOptimize(md5.finalize().hexDigest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buf.size()));
    double seconds = SecondsOfMd5sum(buf);
    // Noise can make the difference zero or negative, and failure returns 0; the counter is then
    // left out.
    if (seconds > 0) state.counters["md5sum_MBps"] = static_cast<double>(buf.size()) / seconds / 1e6;
}

}  // namespace

BENCHMARK(BM_ParseFrames)->Arg(100)->Arg(64 << 10);
BENCHMARK(BM_ParseAndDispatch)->Arg(100)->Arg(64 << 10);
BENCHMARK(BM_Memcpy)->Arg(100)->Arg(64 << 10);
BENCHMARK(BM_MD5)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
