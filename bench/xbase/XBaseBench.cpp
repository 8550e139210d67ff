// One key/value x-action routed to 100 linked query-bound views on one page (each fills its
// placeholders and re-sends its statement, the page sends them in one commit), against setting the same
// 100 statements on the page's queries and committing the engine directly, in interleaved rounds.
// Goal: at most 1.3 times the reference.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "tests/kit/TestStartUp.h"
#include "tests/xbase/XBaseTestViews.h"

namespace {

// Sends a changed code to a hundred views by one action, and by hand to the same views' queries,
// to compare the two costs. The Panel constructor writes and loads a page of probe views, places
// them in a dock, links them to the sender's action and keeps their query packets. After that,
// route and setDirectly each switch between two codes on that shared page. The three benchmarks
// use one Panel, so its state carries over from one to the next.
constexpr int kViews = 100;
const std::string kCodes[2] = {"600000.SH", "600036.SH"};

// Owns the temporary folder, the start-up and all objects made under it; the constructor leaves it
// ready for both roads.
struct Panel {
    std::filesystem::path folder;
    std::unique_ptr<frame::StartUp> startUp;
    std::shared_ptr<xbasetest::StandInDock> dock;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<xbasetest::XProbeView> sender;
    std::shared_ptr<xbase::XActionPacket> action;
    std::vector<std::shared_ptr<connection::SDBQueryDataPacket>> queries;
    std::string statements[2];
    // Each road counts its own runs, so it alternates its codes whatever the order in which the
    // two are called.
    int routed = 0, direct = 0;

    Panel() {
        // The random suffix keeps the folders of benchmark processes that run side by side apart.
        folder = std::filesystem::temp_directory_path() /
                 ("bench-xbase-" + std::to_string(std::random_device{}()));
        startUp = std::make_unique<frame::StartUp>(kit::testStartUpOptions(folder / "data"));
        std::string xml = "<page name=\"bench\">";
        for (int i = 0; i < kViews; ++i) xml += "<xprobe name=\"x" + std::to_string(i) + "\"/>";
        xml += "</page>";
        std::filesystem::create_directories(folder);
        const auto file = folder / "bench.xml";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the loader reads it.
        std::ofstream(file) << xml;
        page =
            page::ZELayoutLoader::defaultLayoutLoader().loadPage(file.string(), (folder / "state").string());
        dock = std::make_shared<xbasetest::StandInDock>();
        dock->addSubview(page);
        sender = std::make_shared<xbasetest::XProbeView>();
        dock->place(sender, "发送-0");
        // The action starts with the first code; route counts up before it picks, so its first run
        // already sends the other one.
        action = sender->registerSendXAction(
            xbase::kXActionKeyValue,
            std::make_shared<xbase::XActionPacket_StringForKey>(kCodes[0], "ZelkCode"), "代码");
        for (int i = 0; i < kViews; ++i) {
            auto view =
                std::dynamic_pointer_cast<xbasetest::XProbeView>(page->getWidgets("x" + std::to_string(i)));
            view->initSql();
            action->addReceiveObject(dock->place(view, "标签-" + std::to_string(i)));
            // These are the packets of the linked views themselves, so the direct road works on
            // the same queries.
            queries.push_back(view->getMainQueryPacket());
        }
        page->setIsAllowRequest(true);
        // Builds the finished statement for each code in advance, so the direct road spends no
        // time on filling in. The lengths 8, 8 and 10 are those of the placeholders with their
        // braces; if one were absent from the template, find would return npos and replace would
        // throw.
        for (int k = 0; k < 2; ++k) {
            statements[k] = xbasetest::XProbeView::kTemplate;
            statements[k].replace(statements[k].find("{dbName}"), 8, "md");
            statements[k].replace(statements[k].find("{tbName}"), 8, "quote");
            statements[k].replace(statements[k].find("{ZelkCode}"), 10, kCodes[k]);
        }
    }
    // Page and dock are released before the start-up, and the folder goes last because the
    // start-up was given a data directory inside it. With the error code, a failed removal does
    // not throw out of the destructor.
    ~Panel() {
        page.reset();
        dock.reset();
        startUp.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Every run changes the code, so that each view has a new statement to send.
    [[gnu::noinline]] void route() {
        // The cast relies on the constructor having made the data as a StringForKey packet. The
        // payload is changed in place, so the same action and links serve each run.
        auto payload = std::static_pointer_cast<xbase::XActionPacket_StringForKey>(action->data);
        // The count runs 1, 2, 3, so the index runs 1, 0, 1.
        payload->stringValue = kCodes[++routed & 1];
        sender->sendXAction(action);
    }
    [[gnu::noinline]] void setDirectly() {
        const std::string& statement = statements[++direct & 1];
        for (const auto& query : queries) query->setQuerySQL(statement);
        // One commit after the loop covers all hundred statements.
        page->getQueryEngine()->commit();
    }
};

// Built on the first call, not at program load, and destroyed at program exit.
Panel& panel() {
    static Panel p;
    return p;
}

void BM_RouteKeyValueTo100Views(benchmark::State& state) {
    for (auto _ : state) panel().route();
}
BENCHMARK(BM_RouteKeyValueTo100Views)->Unit(benchmark::kMicrosecond);

void BM_Set100StatementsDirectly(benchmark::State& state) {
    for (auto _ : state) panel().setDirectly();
}
BENCHMARK(BM_Set100StatementsDirectly)->Unit(benchmark::kMicrosecond);

void BM_RouteVsDirectRatio(benchmark::State& state) {
    // Fetched before the loop, so the set-up is not part of the measured rounds.
    Panel& p = panel();
    for (auto _ : state)
        bench::Report("one key/value x-action routed to 100 linked views on a page, one commit",
                      "the same 100 statements set on the engine's queries and committed",
                      bench::Measure([&] { p.route(); }, [&] { p.setDirectly(); }), bench::AtMost(1.3));
}
BENCHMARK(BM_RouteVsDirectRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
