#include <benchmark/benchmark.h>

#include <string>

#include "platform/object/ClassBuilder.h"

namespace propertybench {

// A widget-like object with a few typed properties.
class Cell : public platform::Object {
    HX_OBJECT(platform::Object)

    int width() const { return width_; }
    // Out of line, as a real setter in another file is: the baseline then pays a call like the others.
    [[gnu::noinline]] void setWidth(int width);
    double ratio() const { return ratio_; }
    void setRatio(double ratio) { ratio_ = ratio; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }

  private:
    int width_ = 0;
    double ratio_ = 0;
    std::string title_;
};

void Cell::setWidth(int width) {
    width_ = width;
}

// A subclass, so that lookups go through a base class as they do for real widgets.
class ListCell : public Cell {
    HX_OBJECT(Cell)
    bool checked = false;
};

HX_CLASS(Cell) {
    c.property("width", &Cell::width, &Cell::setWidth);
    c.property("ratio", &Cell::ratio, &Cell::setRatio);
    c.property("title", &Cell::title, &Cell::setTitle);
}

HX_CLASS(ListCell) {
    c.property("checked", &ListCell::checked);
}

}  // namespace propertybench

using platform::Value;
using propertybench::ListCell;

// The baseline: the C++ setter called directly (out of line).
static void BM_SetWidthDirect(benchmark::State& state) {
    auto cell = std::make_shared<ListCell>();
    int i = 0;
    for (auto _ : state) {
        cell->setWidth(++i & 1023);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(cell->width());
}
BENCHMARK(BM_SetWidthDirect);

// What a page loader does with an attribute: the property found by name, the text converted.
static void BM_SetWidthByNameFromText(benchmark::State& state) {
    auto cell = std::make_shared<ListCell>();
    const std::string attribute = "120";
    for (auto _ : state) {
        benchmark::DoNotOptimize(cell->setValue(Value(attribute), "width"));
    }
    benchmark::DoNotOptimize(cell->width());
}
BENCHMARK(BM_SetWidthByNameFromText);

static void BM_SetRatioByNameFromText(benchmark::State& state) {
    auto cell = std::make_shared<ListCell>();
    const std::string attribute = "0.625";
    for (auto _ : state) {
        benchmark::DoNotOptimize(cell->setValue(Value(attribute), "ratio"));
    }
}
BENCHMARK(BM_SetRatioByNameFromText);

static void BM_SetTitleByName(benchmark::State& state) {
    auto cell = std::make_shared<ListCell>();
    const std::string attribute = "涨幅 change";
    for (auto _ : state) {
        benchmark::DoNotOptimize(cell->setValue(Value(attribute), "title"));
    }
}
BENCHMARK(BM_SetTitleByName);

static void BM_GetWidthByName(benchmark::State& state) {
    auto cell = std::make_shared<ListCell>();
    cell->setWidth(80);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cell->valueForKey("width"));
    }
}
BENCHMARK(BM_GetWidthByName);

static void BM_CreateByClassName(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::Class::createNamed("ListCell"));
    }
}
BENCHMARK(BM_CreateByClassName);
