// One live-resize step of a 40-column list with 60 visible rows: the list takes its new frame, lays
// its header out (proportional widths, so every column changes) and places its cells; against a plain
// loop placing the same rectangles from the same widths into the same cells, in interleaved rounds.
// Goals: at most 2 times the reference, and one step under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/LoopbackMarket.h"
#include "bench/Ratio.h"
#include "data/ZEDataSource.h"
#include "list/ZEListTreeChecks.h"
#include "list/ZEUIListView.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/kit/TestStartUp.h"

namespace {

constexpr int kColumns = 40;
constexpr int kRowHeight = 20;
constexpr double kWidths[2] = {1600, 1700};

struct Resize {
    std::filesystem::path folder;
    std::unique_ptr<frame::StartUp> startUp;
    platform::XMLDocument doc;
    std::shared_ptr<list::ZEUIListView> view;
    double height = 0;
    int step = 0, placed = 0;
    // The column widths the header gives at each of the two list widths.
    std::vector<int64_t> widths[2];

    Resize() {
        folder =
            std::filesystem::temp_directory_path() / ("bench-list-" + std::to_string(std::random_device{}()));
        startUp = std::make_unique<frame::StartUp>(kit::testStartUpOptions(folder / "data"));
        std::string xml = "<listview proportionwidth=\"YES\">";
        for (int c = 0; c < kColumns; ++c)
            xml += "<Field name=\"f" + std::to_string(c) + "\" caption=\"F" + std::to_string(c) +
                   "\" width=\"" + std::to_string(60 + c % 7 * 10) + "\"/>";
        xml += "</listview>";
        doc = std::move(*platform::XMLDocument::parse(xml));
        auto ds = std::make_shared<data::ZEDataSource>();
        for (int c = 0; c < kColumns; ++c) ds->appendFieldWithName("f" + std::to_string(c));
        for (int r = 0; r < 1000; ++r) {
            std::vector<platform::Value> row;
            for (int c = 0; c < kColumns; ++c) row.push_back(platform::Value(double(r * kColumns + c)));
            ds->appendRecordWithData(row);
        }
        ds->totalrows = 1000;
        view = std::make_shared<list::ZEUIListView>();
        view->setXmlNode(doc.root());
        view->proportionwidth = true;
        view->setDataSource(ds);
        view->onInitialize();
        view->setRowheight(kRowHeight);
        // 60 whole rows under the header.
        view->setFrame({{0, 0}, {kWidths[0], 400}});
        height = view->headerframe().size.height + 60 * kRowHeight;
        for (int i = 0; i < 2; ++i) {
            view->setFrame({{0, 0}, {kWidths[i], height}});
            for (const auto& c : view->headerView()->getHeaderLeafColumns()) widths[i].push_back(c->width);
            // The step must really lay out: the last column's cells end at the new right edge.
            const auto& last = view->dictCells().at("f" + std::to_string(kColumns - 1));
            if (last.size() < 61 || last.back()->bbox().maxX() != kWidths[i]) std::abort();
        }
    }

    void liveStep() { view->setFrame({{0, 0}, {kWidths[++step & 1], height}}); }

    void placeDirectly() {
        const std::vector<int64_t>& w = widths[++placed & 1];
        const double top = view->bodyframe().minY();
        int64_t x = 0;
        const auto columns = view->headerView()->getHeaderLeafColumns();
        for (size_t c = 0; c < columns.size(); ++c) {
            const auto& cells = view->dictCells().at(columns[c]->nameText());
            double y = top;
            for (const auto& cell : cells) {
                cell->setBbox({{double(x), y}, {double(w[c]), double(kRowHeight)}});
                y += kRowHeight;
            }
            x += w[c];
        }
    }
};

Resize& resize() {
    static Resize r;
    return r;
}

void BM_ListLiveResizeStep(benchmark::State& state) {
    for (auto _ : state) resize().liveStep();
}
BENCHMARK(BM_ListLiveResizeStep)->Unit(benchmark::kMicrosecond);

void BM_PlaceSameRectanglesDirectly(benchmark::State& state) {
    for (auto _ : state) resize().placeDirectly();
}
BENCHMARK(BM_PlaceSameRectanglesDirectly)->Unit(benchmark::kMicrosecond);

void BM_LiveResizeVsPlacement(benchmark::State& state) {
    Resize& r = resize();
    for (auto _ : state) {
        bench::Report(
            "one live-resize step of a 40-column list with 60 visible rows (header layout, cell placement)",
            "a plain loop placing the same rectangles from the same widths",
            bench::Measure([&] { r.liveStep(); }, [&] { r.placeDirectly(); }), bench::AtMost(2));
        // The absolute goal, as a ratio of one step to one millisecond.
        bench::Report("one live-resize step of the same list", "one millisecond",
                      bench::Millis([&] { r.liveStep(); }, 51), bench::AtMost(1));
    }
}
BENCHMARK(BM_LiveResizeVsPlacement)->Iterations(1)->Unit(benchmark::kMillisecond);

// One scroll step of a 100,000-row and of a 1,000,000-row quote list whose window's rows are held: from
// the knob callback to the drawn frame (the first visible row moves by one, the cells move with their
// rows, the row coming into view is filled and the body drawn), against drawing the same visible cells
// again without scrolling. The list is the library's quote list on a page, bound to md.quote of a data
// server generating a market of that many stocks (as `dataserver --generate 100000`), logged in as demo;
// it first jumps from the top to the middle row, and the time until those rows are held is printed.
struct Scroll {
    std::unique_ptr<bench::LoopbackMarket> market;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<list::ZEUIListView> view;
    const int stocks;
    int step = 0;
    int64_t middle = 0;
    double jumpMs = 0;

    static bool runUntil(const std::function<bool()>& done) { return bench::LoopbackMarket::runUntil(done); }
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "bench_list scroll: %s\n", what);
        std::abort();
    }

    explicit Scroll(int stocks) : stocks(stocks) {
        Resize& services = resize();  // the start-up of the services
        market = std::make_unique<bench::LoopbackMarket>(*services.startUp, services.folder, stocks,
                                                         "bench_list scroll");

        const std::filesystem::path file = services.folder / "pages" / "quote.xml";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << R"(<page name="quote">
  <listview name="quotes" rowheight="24" backcolor="#FFFFFF" gridlinecolumn="YES" lockcolumns="2">
    <sdbs><sdb name="q" sql="select zelkcode, name, match, change, changerange, volume, amount from md.quote"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
    <Field name="zelkcode" caption="代码" width="100"/><Field name="name" caption="名称" width="110"/>
    <Field name="match" caption="现价" width="100" align="far"/><Field name="change" caption="涨跌" width="100" align="far"/>
    <Field name="changerange" caption="涨跌幅" width="100" align="far"/>
    <Field name="volume" caption="成交量" width="130" align="far"/><Field name="amount" caption="成交额" width="150" align="far"/>
  </listview>
  <constraints>
    <vfl format="H:|-(0)-[quotes]-(0)-|" views="quotes"/><vfl format="V:|-(0)-[quotes]-(0)-|" views="quotes"/>
  </constraints>
</page>)";
        page = page::ZELayoutLoader::defaultLayoutLoader().loadPage(file.string(), "");
        if (!page) fail("the page did not load");
        view = std::dynamic_pointer_cast<list::ZEUIListView>(page->getWidgets("quotes"));
        if (!view) fail("no list on the page");
        const platform::Rect frame({0, 0}, {1280, 800});
        window = platform::Window::create(frame);
        page->setFrame(frame);
        page->setHidden(true);
        window->contentView()->addSubview(page);
        window->orderFront();
        page->willDisplayAllSubViews();
        page->setHidden(false);
        page->didDisplayAllSubViews();
        // The market's quote table holds the stocks and the indices beside them.
        if (!runUntil([&] { return view->numberOfRows() >= stocks; })) {
            std::fprintf(stderr, "bench_list scroll: %lld rows\n", (long long)view->numberOfRows());
            fail("no answer of all the stocks' rows");
        }
        // To the middle, and wait for the rows around it.
        middle = stocks / 2;
        const auto jumped = std::chrono::steady_clock::now();
        view->setFirstVisibleRow(middle);
        if (!runUntil([&] { return held(); })) fail("the rows around the middle never came");
        window->displayIfNeeded();
        jumpMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - jumped).count();
        if (view->firstVisibleRow() != middle) fail("not at the middle");
        // Both positions of the step are served from the rows held: nothing more is asked.
        scrollStep();
        scrollStep();
        if (!held()) fail("a step left the rows held");
    }

    // Every shown row of the step's two positions has its code.
    bool held() {
        auto ds = view->dataSource;
        if (!ds) return false;
        const int64_t first = ds->firstrow, count = ds->recordCount();
        return first <= middle &&
               middle + 1 + (view->lastVisibleRow() - view->firstVisibleRow()) < first + count;
    }

    void scrollStep() {
        const int64_t row = middle + (++step & 1);
        view->didScrollKnob(view->verticalScroller().get(), -double(row * view->rowheight()));
        window->displayIfNeeded();
    }
    // The same visible cells and knob drawn again, as a scroll step draws them (the header stays).
    void redraw() {
        view->setBodyNeedsDisplay();
        window->displayIfNeeded();
    }
};

// One list at a time: each size has its own server, and the start-up's connection logs in to it.
Scroll& scroll(int stocks) {
    static std::unique_ptr<Scroll> s;
    if (!s || s->stocks != stocks) {
        if (s) {
            s->window->close();
            s.reset();
        }
        s = std::make_unique<Scroll>(stocks);
    }
    return *s;
}

std::string Rows(int stocks) { return stocks == 1000000 ? "1,000,000" : "100,000"; }

void BM_ListScrollStep(benchmark::State& state, int stocks) {
    Scroll& s = scroll(stocks);
    for (auto _ : state) s.scrollStep();
    state.counters["jump_ms"] = s.jumpMs;
}

void BM_ScrollVsRedraw(benchmark::State& state, int stocks) {
    Scroll& s = scroll(stocks);
    for (auto _ : state) {
        bench::Report("one scroll step of a " + Rows(stocks) + "-row list, knob callback to drawn frame",
                      "drawing the same visible cells without scrolling",
                      bench::Measure([&] { s.scrollStep(); }, [&] { s.redraw(); }), bench::AtMost(1.5));
        bench::Report("one scroll step of the " + Rows(stocks) + "-row list", "four milliseconds",
                      bench::Scaled(bench::Millis([&] { s.scrollStep(); }, 51), 1 / 4.0), bench::AtMost(1));
    }
}
// Each size's rows together, so that its market is built once.
BENCHMARK_CAPTURE(BM_ListScrollStep, 100000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScrollVsRedraw, 100000, 100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListScrollStep, 1000000, 1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScrollVsRedraw, 1000000, 1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Check states of 2,000 visible tree rows (market / industry / security paths) from caches holding
// 10,000 checked and excluded paths, against as many lookups of the same paths in a hash set of the
// same 10,000 paths (a set of only the looked-up paths would sit in the processor's cache, which the
// caches of checks do not).
namespace {

struct TreeCheck {
    list::ZEListTreeChecks checks;
    std::vector<std::pair<std::string, std::string>> rows;  // full path, parent path
    std::vector<int64_t> children;
    std::unordered_set<std::string> set;

    TreeCheck() {
        // 10 markets x 50 industries x 200 securities; every other industry checked with exclusions,
        // the rest with securities checked one by one.
        data::ZETreeCellInfo cell;
        size_t cached = 0;
        for (int m = 0; m < 10 && cached < 10000; ++m)
            for (int i = 0; i < 50 && cached < 10000; ++i) {
                const std::string ind = "'m" + std::to_string(m) + "'/'i" + std::to_string(i) + "'";
                cell.level = 1;
                if (i % 2 == 0) {
                    checks.checkNode(ind, ind.substr(0, ind.find('/')), cell);
                    set.insert(ind);
                    ++cached;
                }
                cell.level = 2;
                for (int s = 0; s < 40 && cached < 10000; ++s) {
                    const std::string sec = ind + "/'" + std::to_string(600000 + s * 7) + "'";
                    if (i % 2 == 0)
                        checks.uncheckNode(sec, ind, cell);
                    else
                        checks.checkNode(sec, ind, cell);
                    set.insert(sec);
                    ++cached;
                }
            }
        // The visible rows: industries and their securities, as a tree list shows them.
        for (int i = 0; rows.size() < 2000; ++i) {
            const std::string ind =
                "'m" + std::to_string(i / 50 % 10) + "'/'i" + std::to_string(i % 50) + "'";
            rows.emplace_back(ind, ind.substr(0, ind.find('/')));
            children.push_back(200);
            for (int s = 0; s < 99 && rows.size() < 2000; ++s) {
                rows.emplace_back(ind + "/'" + std::to_string(600000 + s * 3) + "'", ind);
                children.push_back(0);
            }
        }
        if (checks.selectedCount() + checks.excludedCount() != set.size()) std::abort();
    }
    int64_t states() {
        int64_t sum = 0;
        data::ZETreeCellInfo cell;
        for (size_t i = 0; i < rows.size(); ++i)
            sum += checks.stateOf(rows[i].first, rows[i].second, cell, children[i]);
        return sum;
    }
    int64_t lookups() {
        int64_t sum = 0;
        for (const auto& r : rows) sum += set.count(r.first);
        return sum;
    }
};

TreeCheck& treeCheck() {
    static TreeCheck t;
    return t;
}

void BM_TreeCheckStates(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(treeCheck().states());
}
BENCHMARK(BM_TreeCheckStates)->Unit(benchmark::kMicrosecond);

void BM_TreeCheckVsHashSet(benchmark::State& state) {
    TreeCheck& t = treeCheck();
    for (auto _ : state)
        bench::Report("check states of 2,000 visible tree rows from 10,000 cached paths",
                      "2,000 lookups of the same paths in a hash set of the 10,000 paths",
                      bench::Measure([&] { benchmark::DoNotOptimize(t.states()); },
                                     [&] { benchmark::DoNotOptimize(t.lookups()); }),
                      bench::AtMost(3));
}
BENCHMARK(BM_TreeCheckVsHashSet)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
