// A page step of a 6 x 6 same-sub-view grid bound to 500 records (each value through the sub-view's
// observed dictionary, one commit) against setting the same values on the same widgets directly.
// Goal: at most 1.5 times the reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "containers/ContainersClasses.h"
#include "containers/ZEUISameSubViewBase.h"
#include "data/ZEDataSource.h"
#include "page/PageClasses.h"
#include "widgets/WidgetClasses.h"
#include "platform/foundation/XMLDocument.h"

namespace {

constexpr int kRecords = 500;
constexpr int kCells = 36;

struct GridScene {
    std::optional<platform::XMLDocument> doc = platform::XMLDocument::parse(
        R"(<samesubviewbasecontainer><template><view name="cell"/></template></samesubviewbasecontainer>)");
    std::shared_ptr<containers::ZEUISameSubViewBase> grid = std::make_shared<containers::ZEUISameSubViewBase>();
    std::shared_ptr<ZEDataSource> source = std::make_shared<ZEDataSource>();
    int step = 0;

    GridScene() {
        widgets::registerClasses();
        page::registerClasses();
        containers::registerClasses();
        grid->setXmlNode(doc->root());
        grid->subViewNeedInfo = "text,desc";
        grid->setMaxRowCol(std::string("50,50"));
        grid->setCurrentRowCol(std::string("6,6"));
        grid->onInitialize();
        source->appendFieldWithName("text");
        source->appendFieldWithName("desc");
        for (int i = 0; i < kRecords; ++i)
            source->appendRecordWithData({platform::Value("code" + std::to_string(i)),
                                          platform::Value("name " + std::to_string(i * 7))});
        grid->dataCallback(*source, nullptr, 0);
    }
    int nextFirst() {
        step = (step + 1) % (kRecords / kCells);
        return step * kCells;
    }
    void pageStep() {
        grid->firstVisibleViewIndex = nextFirst();
        grid->changePage();
    }
    void direct() {
        const int first = nextFirst();
        const auto views = grid->templateSubViews();
        for (int i = 0; i < kCells && i < int(views.size()); ++i) {
            views[size_t(i)]->setHidden(false);
            views[size_t(i)]->setValueForKeyPath(platform::Value("code" + std::to_string(first + i)), "text");
            views[size_t(i)]->setValueForKeyPath(platform::Value("name " + std::to_string((first + i) * 7)), "desc");
        }
    }
};

GridScene& bound() {
    static GridScene s;
    return s;
}

GridScene& plain() {
    static GridScene s;
    return s;
}

void BM_GridPageStep(benchmark::State& state) {
    for (auto _ : state) bound().pageStep();
}
BENCHMARK(BM_GridPageStep)->Unit(benchmark::kMicrosecond);

void BM_GridSameValuesDirect(benchmark::State& state) {
    for (auto _ : state) plain().direct();
}
BENCHMARK(BM_GridSameValuesDirect)->Unit(benchmark::kMicrosecond);

void BM_GridPageStepVsDirectRatio(benchmark::State& state) {
    for (auto _ : state) {
        if (bound().grid->templateSubViews().size() != size_t(kCells)) {
            state.SkipWithError("the grid built no sub-views");
            return;
        }
        bench::Report("grid page step, 6 x 6 sub-views of 500 records through observed dictionaries",
                      "the same values set on the same widgets directly",
                      bench::Measure([&] { bound().pageStep(); }, [&] { plain().direct(); }), bench::AtMost(1.5));
    }
}
BENCHMARK(BM_GridPageStepVsDirectRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
