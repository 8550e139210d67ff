// Quote queries through the connection manager against the in-process data server with its market on:
// the first answer of a 5,000-row quote list (commit to rows on the main thread; as a ratio row against a
// raw TCP request and answer of the same bytes plus the decode alone), and the changed cells
// the simulator pushes at full speed, counted where they land: in the received table on the main thread.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "DataServer.h"
#include "bench/Ratio.h"
#include "bench/connect/RawAnswer.h"
#include "net/ClientConfig.h"
#include "connect/SDBLoginSession.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCConnectStatus.h"
#include "connect/ZHFCTableBasePacket.h"
#include "frame/ServiceTable.h"
#include "login/ZESession.h"
#include "market/MarketStore.h"
#include "net/ILog4zManager.h"
#include "platform/RunLoop.h"
#include "platform/object/ClassBuilder.h"

namespace {

const char* kQuoteList =
    "select zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, "
    "buyprice1, sellprice1 from md.quote";
constexpr int kRows = 5000;

// Counts the deliveries of its query on the main thread.
class Receiver : public platform::Object, public connection::SDBAnswerListener {
    HX_OBJECT(platform::Object)
  public:
    void queryReceived(const std::shared_ptr<connection::SDBQueryDataPacket>&) override { ++received; }
    // The statement stands as set.
    void statementFor(const std::shared_ptr<connection::SDBQueryDataPacket>&) override {}
    int64_t received = 0;
};

}  // namespace

HX_CLASS(Receiver) {}

namespace {

class NoTick : public connection::ZHFCConnectStatus::TickTimer {
  public:
    void start(std::function<void()>, int64_t) override {}
    void stop() override {}
};

bool RunUntil(const std::function<bool()>& done) {
    return platform::RunLoop::main().runUntil(done, 10000);
}

// A market of 5,000 quote rows whose simulator moves only when asked, and the manager logged in to it.
struct LoggedIn {
    LoggedIn() {
        halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
        folder = std::filesystem::temp_directory_path() / ("connbench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = kRows - 5;  // with the indices, 5,000 rows
        options.simPeriod = std::chrono::milliseconds(0);
        server = std::make_unique<dataserver::DataServer>(options);
        if (!server->start(error)) return;
        if (server->market()->securities().size() != kRows) {
            error = "the market does not hold 5,000 securities";
            return;
        }
        frame::installService<connection::SDBLoginSession>(&login::ZESession::defaultSession());
        manager = std::make_unique<connection::ZHFCConnectStatus>();
        manager->setTickTimer(std::make_unique<NoTick>());
        manager->setUserFolder(folder.string());
        manager->setServerList({{"127.0.0.1", std::to_string(server->port())}}, 1);
        // Logged in once the post-login queries are done: the listeners hear of it.
        listener = std::make_shared<int>(0);
        manager->registerConnectNotifyEvent(
            listener, [this] { connected = true; },
            [this](int32_t code, const std::string& text) {
                error = fmt::format("login: {} {}", code, text);
            });
        manager->setAccount("demo", "demo", 0, "", "", "");
        manager->beginLogin();
        manager->connectFromIndex(-1);
        if (!RunUntil([&] { return connected || !error.empty(); }) && error.empty()) error = "no login";
    }
    ~LoggedIn() {
        manager.reset();
        server.reset();
        platform::RunLoop::main().runUntilIdle();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // An engine with the quote list, committed.
    std::shared_ptr<connection::SDBQueryEngine> commitQuotes(const std::shared_ptr<Receiver>& receiver) {
        auto engine = manager->createQueryEngine("quotes", "行情");
        auto packet = engine->getQueryWithIndex(engine->createQuery("q", "", receiver));
        packet->setQuerySQL(kQuoteList);
        packet->setAnswerListener(receiver);
        engine->commit();
        return engine;
    }
    void close(const std::shared_ptr<connection::SDBQueryEngine>& engine) {
        manager->removeQueryEngine(engine);
        engine->destroy();
    }

    std::filesystem::path folder;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<connection::ZHFCConnectStatus> manager;
    std::shared_ptr<int> listener;
    bool connected = false;
    std::string error;
};

void BM_QuoteListFirstAnswer(benchmark::State& state) {
    LoggedIn link;
    if (!link.error.empty()) return state.SkipWithError(link.error.c_str());
    int64_t rows = 0;
    for (auto _ : state) {
        auto receiver = std::make_shared<Receiver>();
        auto engine = link.commitQuotes(receiver);
        if (!RunUntil([&] { return receiver->received > 0; })) {
            state.SkipWithError("no rows");
            break;
        }
        auto packet = engine->getQueryWithName("q");
        packet->updateTbDataWithTimerChangeCounter(true);
        rows = packet->getTablePacket()->tbRows;
        state.PauseTiming();
        link.close(engine);
        platform::RunLoop::main().runUntilIdle();
        state.ResumeTiming();
    }
    if (rows != kRows) state.SkipWithError("the answer is not 5,000 rows");
    state.SetLabel("commit to 5,000 rows on the main thread");
}
BENCHMARK(BM_QuoteListFirstAnswer)->UseRealTime()->Unit(benchmark::kMillisecond);

// The pages' path (commit through the manager to the received table's rows on the main thread, the
// engine closed outside the timing) against the same request and answer bytes over plain TCP plus the
// decode alone.
void BM_QuoteListFirstAnswerRatio(benchmark::State& state) {
    LoggedIn link;
    if (!link.error.empty()) return state.SkipWithError(link.error.c_str());
    // The answer's bytes, as the server sends them to a plain client of the same statement.
    benchserver::BlockClient plain(HalvexBase::CreateClientConfig("127.0.0.1", link.server->port()));
    if (!plain.openQuoteLink(true).empty()) return state.SkipWithError("no plain link");
    std::vector<uint8_t> block;
    int requestBytes = 0;
    if (!benchconnect::FirstAnswer(plain, kQuoteList, kRows, &block, &requestBytes) || requestBytes <= 0)
        return state.SkipWithError("commit not answered");
    if (!benchconnect::DecodeAlone(block, kQuoteList, kRows))
        return state.SkipWithError("the answer does not decode alone");
    benchconnect::RawExchange raw(static_cast<size_t>(requestBytes), block.size());
    if (!raw.ready()) return state.SkipWithError("no loopback socket");
    bool ok = true;
    std::shared_ptr<connection::SDBQueryEngine> engine;
    auto figure = [&] {
        auto receiver = std::make_shared<Receiver>();
        engine = link.commitQuotes(receiver);
        ok = RunUntil([&] { return receiver->received > 0; }) && ok;
        auto packet = engine->getQueryWithName("q");
        packet->updateTbDataWithTimerChangeCounter(true);
        ok = packet->getTablePacket()->tbRows == kRows && ok;
    };
    auto settle = [&] {
        link.close(engine);
        engine.reset();
        platform::RunLoop::main().runUntilIdle();
    };
    auto reference = [&] { ok = raw.roundTrip() && benchconnect::DecodeAlone(block, kQuoteList, kRows) && ok; };
    for (auto _ : state) {
        bench::Ratio r = bench::MeasureSettled(figure, reference, settle, 11, 0.02, bench::Clock::kWall);
        bench::Report("first 5,000 x 13 quote list answer through the connection manager, commit to the received "
                      "table's rows",
                      "raw TCP request/answer of the same bytes + decode alone", r, bench::AtMost(3));
    }
    if (!ok) state.SkipWithError("a round failed");
    state.counters["answer_bytes"] = static_cast<double>(block.size());
}
BENCHMARK(BM_QuoteListFirstAnswerRatio)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SimulatorCellsIntoReceivedTable(benchmark::State& state) {
    LoggedIn link;
    if (!link.error.empty()) return state.SkipWithError(link.error.c_str());
    auto receiver = std::make_shared<Receiver>();
    auto engine = link.commitQuotes(receiver);
    if (!RunUntil([&] { return receiver->received > 0; })) return state.SkipWithError("no rows");
    auto packet = engine->getQueryWithName("q");
    packet->updateTbDataWithTimerChangeCounter(true);
    if (packet->getTablePacket()->tbRows != kRows) return state.SkipWithError("the answer is not 5,000 rows");
    int64_t cells = 0;
    for (auto _ : state) {
        const int64_t seen = receiver->received;
        // One simulated second, at once after the last one landed.
        if (link.server->simulatorTick() != 1 || !RunUntil([&] { return receiver->received > seen; })) {
            state.SkipWithError("push not delivered");
            break;
        }
        packet->updateTbDataWithTimerChangeCounter(true);
        cells += static_cast<int64_t>(packet->getTablePacket()->updatedCells().size());
    }
    state.counters["cells"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
    state.counters["cells_per_tick"] =
        static_cast<double>(cells) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.SetLabel("cells = changed cells marked in the received table per second");
    link.close(engine);
}
BENCHMARK(BM_SimulatorCellsIntoReceivedTable)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
