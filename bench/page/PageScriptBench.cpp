// A page with two query-bound widgets and a script, from its file to the first commit handed to the
// connection manager (the page shown), against parsing the file alone; and script calls into a
// widget against calls of an empty script function, in the page's own context.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "data/SystemLog.h"
#include "frame/ServiceTable.h"
#include "page/ZELayoutLoader.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/script/ScriptContext.h"

namespace {

// Takes commits at once, as a logged-in link would hand them over; owns the engines it made, as
// the connection manager does.
class CountingHost : public connection::SDBQueryEngineHost {
  public:
    int64_t commits = 0;
    // The host shares ownership of each engine with its caller; openToFirstCommit empties the list
    // after each round, so engines do not pile up there.
    std::vector<std::shared_ptr<connection::SDBQueryEngine>> engines;
    int64_t getConnectStatus() override { return 1; }
    // Nothing is sent: the call is counted, a zero length is written if the caller passed a place
    // for it, and 1 is returned at once.
    int64_t commitQuery(connection::SDBQueryEngine&, int64_t* sendLength) override {
        ++commits;
        if (sendLength) *sendLength = 0;
        return 1;
    }
    std::string* getQueryLogBuffer() override { return nullptr; }
    std::string* getReceiveLogBuffer() override { return nullptr; }
    void writeLog(const std::string&) override {}
    std::string getUserID() override { return "bench"; }
    std::shared_ptr<connection::SDBQueryEngine> createQueryEngine(const std::string& name,
                                                                  const std::string& remark) override {
        engines.push_back(connection::SDBQueryEngine::initWithName(name, remark));
        return engines.back();
    }
};

struct Files {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_page_script";
    std::string page = (folder / "quotes.xml").string();
    Files() {
        std::filesystem::create_directories(folder);
        // The unnamed stream closes at the end of this statement, so the whole text is written
        // before a load opens the file.
        std::ofstream(page) << R"~(<page name="quotes">
  <view name="w1"><sdbs><sdb name="q1" sql="select zelkcode, name from md.quote"/></sdbs></view>
  <view name="w2"><sdbs><sdb name="q2" sql="select zelkcode, match from md.quote"/></sdbs></view>
  <view name="w3" desc="d"/>
  <script type="text/javascript">var shown = 0; function onpageshow() { shown++; } function empty() {}</script>
</page>)~";
    }
    ~Files() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Files& files() {
    static Files f;
    return f;
}

CountingHost& host() {
    // Made once and never deleted, so the pointer given to installService stays valid until the
    // process ends. Widgets are registered here too, so host() has to run before the first page
    // load.
    static CountingHost* h = [] {
        page::ZERegisterWidgets::registerAllWidgets();
        data::ZESetSystemLogSink([](std::string_view) {});
        auto* made = new CountingHost;
        frame::installService<connection::SDBQueryEngineHost>(made);
        return made;
    }();
    return *h;
}

void openToFirstCommit() {
    // The count runs on across rounds, so each round compares against its own start.
    const int64_t before = host().commits;
    auto p = page::ZELayoutLoader::defaultLayoutLoader().loadPage(files().page, "");
    if (!p) std::abort();
    // As a page host shows it: added hidden, then unhidden between the display pair.
    p->setHidden(true);
    p->willDisplayAllSubViews();
    p->setHidden(false);
    p->didDisplayAllSubViews();
    // The page holds two queries yet must cause exactly one commit: if before is 4, the count has
    // to be 5 here. Any other count aborts the run, so a page that commits nothing, or commits
    // twice, never yields a timing.
    if (host().commits != before + 1) {
        std::fprintf(stderr, "commits %lld -> %lld, engine %d, queries %d\n", (long long)before, (long long)host().commits,
                     p->getQueryEngine() != nullptr, p->getQueryWithIndex(0) != nullptr);
        std::abort();
    }
    // The page closes while the host still holds its engines; only then are they dropped.
    p->closePage();
    host().engines.clear();
}

void parseOnly() {
    // Loads from the path, as the page loader does, so both sides of the ratio include reading the
    // file.
    auto doc = platform::XMLDocument::load(files().page);
    benchmark::DoNotOptimize(doc);
}

void BM_PageOpenToFirstCommit(benchmark::State& state) {
    // Called ahead of the loop so that widget registration is not charged to the first round.
    host();
    for (auto _ : state) {
        bench::Report("page open to first committed query (ms)", "1 ms", bench::Millis(openToFirstCommit, 7, 3),
                      bench::AtMost(5));
        bench::Report("page open to first committed query", "parse the page file", bench::Measure(openToFirstCommit, parseOnly),
                      bench::AtMost(400));
    }
}
// One iteration is enough, since the bench helpers repeat the work themselves.
BENCHMARK(BM_PageOpenToFirstCommit)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScriptCallsIntoWidgets(benchmark::State& state) {
    host();
    auto p = page::ZELayoutLoader::defaultLayoutLoader().loadPage(files().page, "");
    if (!p) std::abort();
    platform::ScriptContext* ctx = p->scriptobj();
    // Must equal the loop bound written out in both scripts below, because the rate is computed
    // from it.
    constexpr int kCalls = 1000;
    const std::string widgetCalls = "for (var i = 0; i < 1000; i++) w3.valueForKey('desc');";
    const std::string emptyCalls = "for (var i = 0; i < 1000; i++) empty();";
    auto widget = [&] { ctx->evaluate(widgetCalls); };
    // Runs the same loop in the same context, so the two sides differ only in what is called.
    auto reference = [&] { ctx->evaluate(emptyCalls); };
    for (auto _ : state) {
        // Calls per second: the reciprocal of milliseconds per 1,000 calls, in thousands.
        bench::Ratio perCall = bench::Millis(widget, 7, 5);
        // If 1,000 calls take 4 ms, 1000 / 4 gives 250 thousand calls a second; the goal of 200
        // therefore allows at most 5 ms.
        for (double* v : {&perCall.median, &perCall.min, &perCall.low, &perCall.high}) *v = kCalls / *v;
        // The reciprocal reverses the order: bounds of 4 and 5 ms become 250 and 200, so they
        // trade places to keep low below high.
        std::swap(perCall.low, perCall.high);
        bench::Report("script calls into widgets (k calls/s)", "1,000 calls/s", perCall, bench::AtLeast(200));
        bench::Report("script call into a widget", "empty script function call", bench::Measure(widget, reference),
                      bench::AtMost(100));
    }
    p->closePage();
}
BENCHMARK(BM_ScriptCallsIntoWidgets)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
