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
#include "bench/containers/BenchKit.h"
#include "containers/ZEUISameSubViewBase.h"
#include "data/ZEDataSource.h"
#include "page/ZEUIPage.h"
#include "tests/kit/PageKit.h"

namespace {

// With 36 cells a page this gives 500 / 36 = 13 full pages; the 32 records from index 468 on are
// never shown.
constexpr int kRecords = 500;
// Must equal the product of currentRowCol in the page below (6 x 6), since ready() compares the
// built sub-views with it.
constexpr int kCells = 36;

// The grid builds its sub-views through the page loader, so it lives on a page of the terminal started
// against the loopback server, as in use.
kit::PageKit& pageKit() { return containersbench::benchKit(); }

struct GridScene {
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<containers::ZEUISameSubViewBase> grid;
    std::shared_ptr<data::ZEDataSource> source = std::make_shared<data::ZEDataSource>();
    int step = 0;

    explicit GridScene(const std::string& name) {
        page = pageKit().load(R"(<page name=")" + name + R"(">
  <samesubviewbasecontainer name="grid" subViewNeedInfo="title,desc" maxRowCol="50,50" currentRowCol="6,6">
    <template name="cell"><label name="cell"/></template>
  </samesubviewbasecontainer>
  <constraints>
    <vfl format="H:|-(0)-[grid(600)]" views="grid"/>
    <vfl format="V:|-(0)-[grid(400)]" views="grid"/>
  </constraints>
</page>)",
                              "pages/" + name + ".xml");
        // A failed load, a missing widget or one of another type all leave grid null, which
        // ready() reports as false.
        if (page) grid = std::dynamic_pointer_cast<containers::ZEUISameSubViewBase>(page->getWidgets("grid"));
        if (!grid) return;
        source->appendFieldWithName("title");
        source->appendFieldWithName("desc");
        // Each record's two values follow the order of the fields appended above, title then desc.
        // direct() builds the same strings from the index, so both formulas must change together:
        // record 36 is "code36" and "name 252".
        for (int i = 0; i < kRecords; ++i)
            source->appendRecordWithData({platform::Value("code" + std::to_string(i)),
                                          platform::Value("name " + std::to_string(i * 7))});
        grid->dataCallback(*source, nullptr, 0);
    }
    bool ready() const { return grid && grid->templateSubViews().size() == size_t(kCells); }
    // Steps through the pages and wraps: the first call returns 36, the twelfth 432, the
    // thirteenth 0. Neighbouring calls never return the same page, so each run has new values to
    // set, and the last index used is 432 + 35 = 467, within the records.
    int nextFirst() {
        step = (step + 1) % (kRecords / kCells);
        return step * kCells;
    }
    // changePage() takes no index, so the new first record has to be stored before the call.
    void pageStep() {
        grid->firstVisibleViewIndex = nextFirst();
        grid->changePage();
    }
    // Writes the page straight to the sub-views, without reading the source or moving
    // firstVisibleViewIndex.
    void direct() {
        const int first = nextFirst();
        const auto views = grid->templateSubViews();
        for (int i = 0; i < kCells && i < int(views.size()); ++i) {
            views[size_t(i)]->setHidden(false);
            views[size_t(i)]->setValueForKeyPath(platform::Value("code" + std::to_string(first + i)), "title");
            views[size_t(i)]->setValueForKeyPath(platform::Value("name " + std::to_string((first + i) * 7)), "desc");
        }
    }
};

GridScene& bound() {
    static GridScene s("gridbound");
    return s;
}

// A scene of its own, so direct writes don't disturb the bound grid and each side keeps its own
// step.
GridScene& plain() {
    static GridScene s("gridplain");
    return s;
}

void BM_GridPageStep(benchmark::State& state) {
    // This first use also builds the scene, which keeps page loading and binding out of the timed
    // loop.
    if (!bound().ready()) return state.SkipWithError("the grid built no sub-views");
    for (auto _ : state) bound().pageStep();
}
BENCHMARK(BM_GridPageStep)->Unit(benchmark::kMicrosecond);

void BM_GridSameValuesDirect(benchmark::State& state) {
    if (!plain().ready()) return state.SkipWithError("the grid built no sub-views");
    for (auto _ : state) plain().direct();
}
BENCHMARK(BM_GridSameValuesDirect)->Unit(benchmark::kMicrosecond);

void BM_GridPageStepVsDirectRatio(benchmark::State& state) {
    for (auto _ : state) {
        if (!bound().ready() || !plain().ready()) {
            state.SkipWithError("the grid built no sub-views");
            return;
        }
        bench::Report("grid page step, 6 x 6 sub-views of 500 records through observed dictionaries",
                      "the same values set on the same widgets directly",
                      bench::Measure([&] { bound().pageStep(); }, [&] { plain().direct(); }), bench::AtMost(1.5));
    }
}
// One iteration, so a run reports the ratio once.
BENCHMARK(BM_GridPageStepVsDirectRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
