// Queries end to end over loopback: commit to decoded table for a 5,000-row scripted answer and for the
// first answer of the 13-column market quote list (each against a raw TCP request and answer of the same
// bytes plus the decode alone), pushes of 1% changed cells, and raw loopback TCP throughput in the same
// run for scale.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "DataServer.h"
#include "bench/Ratio.h"
#include "bench/connect/RawAnswer.h"
#include "bench/server/BlockClient.h"
#include "connect/HalvexClientNet.h"
#include "connect/ZsdbPacket.h"
#include "market/MarketStore.h"
#include "net/ClientConfig.h"
#include "net/ILog4zManager.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"

namespace {

// Sizes both the scripted table and the record count that a commit must decode to, so an answer
// that arrives incomplete counts as a failure.
constexpr int kRows = 5000;
// The commit benchmark uses this channel and the push benchmark the next one, 11, so the two never
// feed from the same channel although they share one client.
constexpr int kChannel = 10;
// The server's scripted answer is registered, queried and pushed under this one text, and its
// three columns stand in the order of the table built in Quotes.
const char* kStatement = "select code, price, volume from md.quote";

// Builds the scripted answer. Version 0 is the base table; any other version starts from the same
// base and then overwrites 150 prices at positions that depend on the version.
tables::AnswerTable Quotes(int version) {
    tables::AnswerTable t("md.quote", tables::kTableRowMap,
                          {{"code", tables::kFieldInt32, 4},
                           {"price", tables::kFieldPrice, 8, true, 3},
                           {"volume", tables::kFieldInt64, 8}});
    for (int i = 0; i < kRows; ++i) {
        uint8_t* r = t.AddRow();
        t.SetInt(r, 0, 600000 + i);
        // The int64_t factor forces a 64-bit product: row 2 gives 100074 * 1000000 = 100074000000,
        // which would overflow an int.
        t.SetInt(r, 1, (100000 + i * 37) * int64_t{1000000});
        t.SetInt(r, 2, int64_t{i} * 1000);
    }
    // 1% of the cells: the price of 150 of the 15,000, spread over the table.
    for (int k = 0; version && k < kRows * 3 / 100; ++k) {
        // 97 shares no factor with 5000, so the 150 steps land on 150 different rows. For version
        // 1, k = 0 gives row 13, k = 1 row 110, and k = 52 wraps from 5057 to row 57.
        uint8_t* r = t.row(static_cast<uint32_t>((k * 97 + version * 13) % kRows));
        t.SetInt(r, 1, (200000 + version * 7 + k) * int64_t{1000000});
    }
    return t;
}

using BenchClient = benchserver::BlockClient;
using benchconnect::DecodeAlone;
using benchconnect::FirstAnswer;
using benchconnect::LoopbackPair;
using benchconnect::RawExchange;

// Owns one in-process server and one client linked to it. Callers must check ready first: if the
// server does not start, the constructor returns early and client stays null.
struct Loopback {
    // With `market`, a generated market of 5,000 quote rows that does not tick, and a logged-in link.
    explicit Loopback(bool market = false) {
        halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
        dataserver::ServerOptions options;
        options.queryResources = {"md.quote"};
        if (market) {
            options.market = true;
            options.generateMarket = true;
            options.generatedStocks = 4995;
            options.simPeriod = std::chrono::milliseconds(0);
        }
        server = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        if (!server->start(error)) return;
        // Registered before the client links up, so the answer is in place for the first commit of
        // this statement.
        server->setAnswer(kStatement, Quotes(0));
        client = std::make_unique<BenchClient>(HalvexBase::CreateClientConfig("127.0.0.1", server->port()));
        // openQuoteLink hands back a text that is empty on success, so ready becomes true only
        // once the link is open.
        ready = client->openQuoteLink(market).empty();
    }
    ~Loopback() {
        // The client goes first, so its link is closed while the server still exists.
        client.reset();
        server.reset();
    }
    // The next block of the channel; blocks of closed channels still on their way are skipped.
    bool feed(tables::CSqlEngineClientGroup* group, int channel) { return client->feed(group, channel); }
    std::vector<uint8_t> take() { return client->take(); }

    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<BenchClient> client;
    bool ready = false;
};

// The function-local static starts the server on the first call, and later benchmarks reuse the
// same server and link. Market benchmarks need other options and keep their own instance.
Loopback& Shared() {
    static Loopback loopback;
    return loopback;
}

void BM_CommitToDecodedTable(benchmark::State& state) {
    Loopback& l = Shared();
    if (!l.ready) return state.SkipWithError("no loopback server");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        tables::CSqlEngineClientGroup* group = tables::CreateSqlEngineClientGroup(10, 0);
        group->SetQuery(0, kStatement);
        int sent = 0;
        int rc = l.client->CommitQuery(kChannel, group, &sent, nullptr, nullptr);
        // The && chain stops at the first failure: nothing is waited for after a refused commit,
        // and the records are counted only after a block was fed into the group.
        bool ok = rc == 0 && l.feed(group, kChannel) && group->GetQuery(0)->GetRecordCount() == kRows;
        // The manual time ends here, so it covers creating the group, the commit and the decode,
        // but not the close and release below.
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Closing and releasing come before the check of ok, so a failed round also gives back its
        // channel and group.
        l.client->CloseQuery(kChannel, group, &sent);
        tables::ReleaseSqlEngineClientGroup(group);
        if (!ok) return state.SkipWithError("commit not answered");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CommitToDecodedTable)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PushOnePercentOfCells(benchmark::State& state) {
    Loopback& l = Shared();
    if (!l.ready) return state.SkipWithError("no loopback server");
    tables::CSqlEngineClientGroup* group = tables::CreateSqlEngineClientGroup(10, 0);
    group->SetQuery(0, kStatement);
    int sent = 0;
    // This feed takes in the base answer, so the feeds in the timed loop wait for pushes.
    if (l.client->CommitQuery(kChannel + 1, group, &sent, nullptr, nullptr) != 0 ||
        !l.feed(group, kChannel + 1)) {
        tables::ReleaseSqlEngineClientGroup(group);
        return state.SkipWithError("commit not answered");
    }
    int version = 0;
    // Both tables are built ahead of the loop, which keeps their construction out of the timing.
    std::vector<tables::AnswerTable> tables = {Quotes(1), Quotes(2)};
    for (auto _ : state) {
        // The low bit of the counter alternates Quotes(1) and Quotes(2), so no push repeats the
        // table before it.
        const tables::AnswerTable& t = tables[static_cast<size_t>(version++ & 1)];
        if (l.server->pushAnswer(kStatement, t) == 0 || !l.feed(group, kChannel + 1)) {
            state.SkipWithError("push not delivered");
            // Leaves by break, not return, so that the query is still closed and the group
            // released below.
            break;
        }
    }
    l.client->CloseQuery(kChannel + 1, group, &sent);
    tables::ReleaseSqlEngineClientGroup(group);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items/s = pushes/s");
}
BENCHMARK(BM_PushOnePercentOfCells)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RawLoopbackTcp(benchmark::State& state) {
    int writer = -1, reader = -1;
    if (!LoopbackPair(&writer, &reader)) return state.SkipWithError("no loopback connection");
    // Empties the receiving end during the run; without it the socket buffers would fill and send
    // would block for good. The thread ends when recv returns 0 or an error.
    std::thread drain([reader] {
        std::vector<char> buf(1 << 16);
        while (recv(reader, buf.data(), buf.size(), 0) > 0) {
        }
    });
    std::vector<char> chunk(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        size_t off = 0;
        while (off < chunk.size()) {
            // send may accept only part of the chunk, so off advances by what was taken.
            // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE
            // that would end the process.
            ssize_t n = send(writer, chunk.data() + off, chunk.size() - off, MSG_NOSIGNAL);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
    }
    // Must come before the join: the end of the stream is what makes recv return 0 and lets the
    // drain thread finish.
    shutdown(writer, SHUT_WR);
    drain.join();
    close(writer);
    close(reader);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawLoopbackTcp)->Arg(64 << 10);

// One commit to decoded rows against a raw TCP exchange of the same bytes plus the decode alone.
void FirstAnswerRatio(benchmark::State& state, Loopback& l, const char* statement, uint32_t rows,
                      const std::string& figure) {
    if (!l.ready) return state.SkipWithError("no loopback server");
    std::vector<uint8_t> block;
    int requestBytes = 0;
    // This first exchange is untimed and supplies the answer block and the request size that the
    // reference replays. The check for a positive size also guards the cast to size_t below.
    if (!FirstAnswer(*l.client, statement, rows, &block, &requestBytes) || requestBytes <= 0)
        return state.SkipWithError("commit not answered");
    if (!DecodeAlone(block, statement, rows)) return state.SkipWithError("the answer does not decode alone");
    RawExchange raw(static_cast<size_t>(requestBytes), block.size());
    if (!raw.ready()) return state.SkipWithError("no loopback socket");
    bool ok = true;
    for (auto _ : state) {
        // In both lambdas the work stands left of "&& ok", so every round still runs in full after
        // an earlier failure, and one failed round keeps ok false to the end.
        bench::Ratio r =
            bench::MeasureWall([&] { ok = FirstAnswer(*l.client, statement, rows) && ok; },
                           [&] { ok = raw.roundTrip() && DecodeAlone(block, statement, rows) && ok; });
        bench::Report(figure, "raw TCP request/answer of the same bytes + decode alone", r, bench::AtMost(3));
    }
    if (!ok) state.SkipWithError("a round failed");
    state.counters["answer_bytes"] = static_cast<double>(block.size());
    // Milliseconds of one figure and one reference, for scale.
    auto ms = [](auto run) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) run();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 20;
    };
    state.counters["figure_ms"] = ms([&] { FirstAnswer(*l.client, statement, rows); });
    state.counters["reference_ms"] = ms([&] { raw.roundTrip() && DecodeAlone(block, statement, rows); });
}

void BM_FirstAnswerRatio(benchmark::State& state) {
    FirstAnswerRatio(state, Shared(), kStatement, kRows,
                     "first 5,000-row scripted answer, commit to decoded rows");
}
// One iteration is enough, since MeasureWall does its own rounds and each iteration would report
// another ratio row.
BENCHMARK(BM_FirstAnswerRatio)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The quote list of the terminal's market page: nobody else holds it, so each commit is answered afresh.
const char* kMarketList =
    "select zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, "
    "buyprice1, "
    "sellprice1 from md.quote";

void BM_FirstMarketAnswerRatio(benchmark::State& state) {
    static Loopback market(true);
    // The expected row count comes from the market itself. It is 0 when the server or link failed,
    // but FirstAnswerRatio checks ready before it uses the count.
    const uint32_t rows =
        market.ready ? static_cast<uint32_t>(market.server->market()->securities().size()) : 0;
    FirstAnswerRatio(state, market, kMarketList, rows,
                     "first " + std::to_string(rows) + " x 13 market answer, commit to decoded rows");
}
BENCHMARK(BM_FirstMarketAnswerRatio)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
