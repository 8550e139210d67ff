// One live-resize step of a 40-column list with 60 visible rows: the list takes its new frame, lays
// its header out (proportional widths, so every column changes) and places its cells; against a plain
// loop placing the same rectangles from the same widths into the same cells, in interleaved rounds.
// Goals: at most 2 times the reference, and one step under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "data/ZEDataSource.h"
#include "list/ZEUIListView.h"
#include "platform/foundation/XMLDocument.h"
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
        auto ds = std::make_shared<ZEDataSource>();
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
        std::vector<double> times;
        for (int i = 0; i < 51; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            r.liveStep();
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
        bench::Report("one live-resize step of the same list", "one millisecond",
                      {times[times.size() / 2] / 1e-3, times.front() / 1e-3}, bench::AtMost(1));
    }
}
BENCHMARK(BM_LiveResizeVsPlacement)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
