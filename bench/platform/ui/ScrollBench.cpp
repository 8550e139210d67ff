// Scrolling a 10,000-row document by one page and drawing the frame, in a 1280x800 window, headless.
// The budget is 16.7 ms per frame; budget_ratio is the budget over the measured frame (above 1 is in
// budget). The reference redraws the same window without scrolling.
#include <benchmark/benchmark.h>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/platform/support/RowsView.h"

namespace {

using namespace platform;

struct TenThousandRows {
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;

    TenThousandRows() {
        Application::shared().reset();
        Application::shared().setBackend(std::make_shared<HeadlessBackend>());
        window = Window::create(Rect(0, 0, 1280, 800));
        window->orderFront();
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 1280, 800));
        window->contentView()->addSubview(scroll);
        scroll->setHasVerticalScroller(true);
        scroll->setDocumentView(std::make_shared<testing::RowsView>(10'000, 1264));
        window->displayIfNeeded();
    }
    ~TenThousandRows() { Application::shared().reset(); }
};

void budget(benchmark::State& state) {
    state.counters["budget_ms"] = 16.7;
    state.counters["budget_ratio"] = benchmark::Counter(double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate);
}

void BM_ScrollOnePage10000Rows(benchmark::State& state) {
    TenThousandRows page;
    auto clip = page.scroll->contentView();
    for (auto _ : state) {
        if (clip->bounds().maxY() >= clip->documentRect().maxY()) clip->scrollToPoint({0, 0});
        else page.scroll->pageDown();
        page.window->displayIfNeeded();
        benchmark::DoNotOptimize(page.window->backingBitmap().data());
    }
    budget(state);
}
BENCHMARK(BM_ScrollOnePage10000Rows)->Unit(benchmark::kMillisecond);

void BM_RedrawWithoutScrolling10000Rows(benchmark::State& state) {
    TenThousandRows page;
    for (auto _ : state) {
        page.window->display();
        benchmark::DoNotOptimize(page.window->backingBitmap().data());
    }
    budget(state);
}
BENCHMARK(BM_RedrawWithoutScrolling10000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
