// Redraw cost of a quote-list-like window: 1280x800 holding 2,000 text cells, rendered headless.
// The budget is 16.7 ms per frame (60 frames per second).
#include <benchmark/benchmark.h>

#include "bench/Ratio.h"

#include <fmt/format.h>

#include <array>
#include <random>

#include "platform/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using namespace platform;

// A cell like a quote list's: background, right-aligned number in red or green, tail truncation. The
// list keeps its two text styles and hands them to every cell.
const TextAttributes& cellStyle(bool up) {
    static const std::array<TextAttributes, 2> styles = [] {
        TextAttributes a;
        a.font = Font("Helvetica Neue", 12);
        a.paragraph.alignment = TextAlignment::kRight;
        a.paragraph.lineBreakMode = LineBreakMode::kTruncatingTail;
        TextAttributes down = a, up = a;
        down.foreground = Color::fromRGB255(20, 150, 60);
        up.foreground = Color::fromRGB255(214, 40, 40);
        return std::array<TextAttributes, 2>{down, up};
    }();
    return styles[up ? 1 : 0];
}

class TextCell : public View {
public:
    TextCell(const Rect& frame, const std::string& text) : View(frame) { setText(text, true); }
    void setText(const std::string& text, bool up) {
        text_ = AttributedString(text, cellStyle(up));
        setNeedsDisplay(true);
    }
    void drawRect(const Rect&) override {
        GraphicsContext& g = *GraphicsContext::current();
        g.setFillColor(Color::fromRGB255(20, 22, 28));
        g.fillRect(bounds());
        text_.drawInRect(g, bounds().insetBy(3, 2));
    }

private:
    AttributedString text_;
};

struct QuotePage {
    std::shared_ptr<Window> window;
    std::vector<std::shared_ptr<TextCell>> cells;
    std::mt19937 rng{42};

    QuotePage() {
        Application::shared().reset();
        Application::shared().setBackend(std::make_shared<HeadlessBackend>());
        window = Window::create(Rect(0, 0, 1280, 800));
        window->orderFront();
        // 25 columns of 51 points by 80 rows of 10 points fill the window with 2,000 cells.
        const int columns = 25, rows = 80;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                auto cell = std::make_shared<TextCell>(Rect(c * 51.2, r * 10, 51.2, 10),
                                                       fmt::format("{:.2f}", 10 + (r * columns + c) % 977 / 7.0));
                window->contentView()->addSubview(cell);
                cells.push_back(cell);
            }
        window->displayIfNeeded();
    }
    ~QuotePage() { Application::shared().reset(); }
};

void BM_FullRedraw2000Cells(benchmark::State& state) {
    QuotePage page;
    for (auto _ : state) {
        page.window->display();
        benchmark::DoNotOptimize(page.window->backingBitmap().data());
    }
    state.counters["budget_ms"] = 16.7;
}
BENCHMARK(BM_FullRedraw2000Cells)->Unit(benchmark::kMillisecond);

void BM_PartialRedraw20ChangedCells(benchmark::State& state) {
    QuotePage page;
    std::uniform_int_distribution<size_t> pick(0, page.cells.size() - 1);
    std::uniform_real_distribution<double> price(5, 500);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<size_t> changed(20);
        for (auto& i : changed) i = pick(page.rng);
        state.ResumeTiming();
        for (size_t i : changed) page.cells[i]->setText(fmt::format("{:.2f}", price(page.rng)), i % 2 == 0);
        page.window->displayIfNeeded();
        benchmark::DoNotOptimize(page.window->backingBitmap().data());
    }
    state.counters["budget_ms"] = 16.7;
}
BENCHMARK(BM_PartialRedraw20ChangedCells)->Unit(benchmark::kMillisecond);

// A tick that changes every visible cell, then the redraw. Goal: at most 8 ms.
struct AllCellsTick {
    QuotePage page;
    std::uniform_real_distribution<double> price{5, 500};
    AllCellsTick() { page.window->display(); }
    void operator()() {
        for (size_t i = 0; i < page.cells.size(); ++i)
            page.cells[i]->setText(fmt::format("{:.2f}", price(page.rng)), i % 2 == 0);
        page.window->displayIfNeeded();
        benchmark::DoNotOptimize(page.window->backingBitmap().data());
    }
};

void BM_AllCellsChangeAndRedraw(benchmark::State& state) {
    AllCellsTick tick;
    for (auto _ : state) tick();
    state.counters["goal_ms"] = 8;
}
BENCHMARK(BM_AllCellsChangeAndRedraw)->Unit(benchmark::kMillisecond);

// The same against its reference in the same run, timed in interleaved rounds so that both see the
// same machine load: a full redraw of the same cells with their layouts already made. Goal: at most
// 1.5 times the reference.
void BM_AllCellsChangeAgainstFullRedraw(benchmark::State& state) {
    AllCellsTick tick;
    auto fullRedraw = [&] {
        tick.page.window->display();
        benchmark::DoNotOptimize(tick.page.window->backingBitmap().data());
    };
    for (auto _ : state) {
        bench::Ratio r = bench::Measure([&] { tick(); }, fullRedraw, 11, 0.05);
        bench::Report("tick changing every visible cell, then redraw", "full redraw of unchanged cells", r,
                      bench::AtMost(1.5));
        state.counters["ratio"] = r.median;
        state.counters["goal_ratio"] = 1.5;
    }
}
BENCHMARK(BM_AllCellsChangeAgainstFullRedraw)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
