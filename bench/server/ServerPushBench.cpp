// The data server's market pushes end to end: one simulator second after another at full speed, each
// pushing the changed cells of a 5,000-row quote list to a client over loopback, where the group
// decodes them. Reports changed cells delivered per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "BlockClient.h"
#include "DataServer.h"
#include "connect/HalvexClientNet.h"
#include "connect/ZsdbPacket.h"
#include "net/ClientConfig.h"
#include "net/ILog4zManager.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"

namespace {

constexpr int kChannel = 30;
const char* kQuoteList =
    "select zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, "
    "buyprice1, sellprice1 from md.quote";

using PushClient = benchserver::BlockClient;

void BM_SimulatorPushesToClient(benchmark::State& state) {
    halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
    dataserver::ServerOptions options;
    options.market = true;
    options.generateMarket = true;
    options.generatedStocks = 4995;  // with the indices, 5,000 rows
    options.simPeriod = std::chrono::milliseconds(0);
    dataserver::DataServer server(options);
    std::string error;
    if (!server.start(error)) return state.SkipWithError(error.c_str());
    PushClient client(HalvexBase::CreateClientConfig("127.0.0.1", server.port()));
    if (client.Connect(error, 5) != 0) return state.SkipWithError("no connection");
    for (int i = 0; i < 2500 && !client.IsConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!client.logIn()) return state.SkipWithError("no login");
    client.CreateVConnAsync(false, 0, "md.quote");
    for (int i = 0; i < 2500 && !client.GetVConnectionByResName(false, "md.quote"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    CSqlEngineClientGroup* group = CreateSqlEngineClientGroup(10, 0);
    group->SetQuery(0, kQuoteList);
    int sent = 0;
    if (client.CommitQuery(kChannel, group, &sent, nullptr, nullptr) != 0 || !client.feed(group, kChannel) ||
        group->GetQuery(0)->GetRecordCount() != 5000) {
        ReleaseSqlEngineClientGroup(group);
        return state.SkipWithError("quote list not answered");
    }
    const uint64_t cellsBefore = server.stats().cellsPushed.load();
    for (auto _ : state) {
        if (server.simulatorTick() != 1 || !client.feed(group, kChannel)) {
            state.SkipWithError("push not delivered");
            break;
        }
    }
    const double cells = static_cast<double>(server.stats().cellsPushed.load() - cellsBefore);
    state.counters["cells"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["cells_per_tick"] = cells / static_cast<double>(state.iterations());
    state.SetLabel("cells = changed cells delivered per second");
    client.CloseQuery(kChannel, group, &sent);
    ReleaseSqlEngineClientGroup(group);
}
BENCHMARK(BM_SimulatorPushesToClient)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
