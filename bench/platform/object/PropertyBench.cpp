#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

#include "bench/Ratio.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"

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
    const platform::Rect& frame() const { return frame_; }
    void setFrame(const platform::Rect& frame) { changeProperty("frame", frame_, frame); }
    const platform::Color& tint() const { return tint_; }
    void setTint(const platform::Color& tint) { changeProperty("tint", tint_, tint); }

  private:
    int width_ = 0;
    double ratio_ = 0;
    std::string title_;
    platform::Rect frame_;
    platform::Color tint_;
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
    c.declare({
        property("width", &Cell::width, &Cell::setWidth),
        property("ratio", &Cell::ratio, &Cell::setRatio),
        property("title", &Cell::title, &Cell::setTitle),
        property("frame", &Cell::frame, &Cell::setFrame),
        property("tint", &Cell::tint, &Cell::setTint),
    });
}

HX_CLASS(ListCell) {
    c.declare({
        property("checked", &ListCell::checked),
    });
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

// Setting by name from an attribute text against its reference in the same run: an out-of-line
// setter that parses the same text itself. Both are timed in interleaved rounds, so that both see the
// same machine load. Goal: at most 5 times the reference.
template <class Parse>
static void setByNameAgainstParsingSetter(benchmark::State& state, const char* key, const std::string& text,
                                          Parse parseAndSet) {
    auto cell = std::make_shared<ListCell>();
    for (auto _ : state) {
        bench::Ratio r = bench::Measure([&] { benchmark::DoNotOptimize(cell->setValue(Value(text), key)); },
                                        [&] {
                                            parseAndSet(*cell, text);
                                            benchmark::ClobberMemory();
                                        });
        bench::Report(std::string("set ") + key + " by name from \"" + text + "\"",
                      "an out-of-line setter parsing the text", r, bench::AtMost(5));
        state.counters["ratio"] = r.median;
        state.counters["goal_ratio"] = 5;
    }
}

// The standard parser: the platform's own integer reading (blanks, hexadecimal, range checks) does more
// than a plain decimal attribute needs, and would flatter the by-name road.
[[gnu::noinline]] static void parseWidth(propertybench::Cell& cell, const std::string& text) {
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc() && end == text.data() + text.size()) cell.setWidth(n);
}
[[gnu::noinline]] static void parseFrame(propertybench::Cell& cell, const std::string& text) {
    if (auto r = platform::coding::rect(text)) cell.setFrame(*r);
}
[[gnu::noinline]] static void parseTint(propertybench::Cell& cell, const std::string& text) {
    if (auto c = platform::coding::color(text)) cell.setTint(*c);
}

static void BM_SetWidthFromTextVsParsingSetter(benchmark::State& state) {
    setByNameAgainstParsingSetter(state, "width", "120", parseWidth);
}
BENCHMARK(BM_SetWidthFromTextVsParsingSetter)->Iterations(1);

static void BM_SetFrameFromTextVsParsingSetter(benchmark::State& state) {
    setByNameAgainstParsingSetter(state, "frame", "{{10, 20}, {300, 24}}", parseFrame);
}
BENCHMARK(BM_SetFrameFromTextVsParsingSetter)->Iterations(1);

static void BM_SetColorFromTextVsParsingSetter(benchmark::State& state) {
    setByNameAgainstParsingSetter(state, "tint", "#FF8000", parseTint);
}
BENCHMARK(BM_SetColorFromTextVsParsingSetter)->Iterations(1);
