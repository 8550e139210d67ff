// A page loader setting 20 attributes of a widget from their texts, against the 20 direct C++ setters
// of the same values in the same run. Goal: at most 20 times the direct cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEBaseDefine.h"

namespace widgets {
namespace {

// Compares two roads to the same twenty fields of one widget: assignment in C++, and assignment by
// property name with the value given as text. The class block gives each field or array element a
// property name, kAttributes pairs those names with texts, and setDirectly writes the values that
// the texts spell. The benchmark times the direct road first, then the named road, and divides the
// two times per round. The property list, the text table and the direct setter have to change
// together, because the resulting fields are not compared here.
class BenchWidget : public ZEUIView {
    HX_OBJECT(ZEUIView)
    int32_t w[6] = {};
    double d[4] = {};
    bool b[3] = {};
    std::string text[2];
    platform::Rect area;
    std::optional<platform::Color> color[2];
    std::shared_ptr<ZETextAlignType> align[2];
};

// An array element has no member pointer of its own, so each is reached through a getter and
// setter pair of lambdas; area is a whole member and is declared by its pointer.
HX_CLASS(BenchWidget) {
    c.declare({
        property(
            "w0", [](BenchWidget& x) { return x.w[0]; }, [](BenchWidget& x, int32_t v) { x.w[0] = v; }),
        property(
            "w1", [](BenchWidget& x) { return x.w[1]; }, [](BenchWidget& x, int32_t v) { x.w[1] = v; }),
        property(
            "w2", [](BenchWidget& x) { return x.w[2]; }, [](BenchWidget& x, int32_t v) { x.w[2] = v; }),
        property(
            "w3", [](BenchWidget& x) { return x.w[3]; }, [](BenchWidget& x, int32_t v) { x.w[3] = v; }),
        property(
            "w4", [](BenchWidget& x) { return x.w[4]; }, [](BenchWidget& x, int32_t v) { x.w[4] = v; }),
        property(
            "w5", [](BenchWidget& x) { return x.w[5]; }, [](BenchWidget& x, int32_t v) { x.w[5] = v; }),
        property(
            "d0", [](BenchWidget& x) { return x.d[0]; }, [](BenchWidget& x, double v) { x.d[0] = v; }),
        property(
            "d1", [](BenchWidget& x) { return x.d[1]; }, [](BenchWidget& x, double v) { x.d[1] = v; }),
        property(
            "d2", [](BenchWidget& x) { return x.d[2]; }, [](BenchWidget& x, double v) { x.d[2] = v; }),
        property(
            "d3", [](BenchWidget& x) { return x.d[3]; }, [](BenchWidget& x, double v) { x.d[3] = v; }),
        property(
            "b0", [](BenchWidget& x) { return x.b[0]; }, [](BenchWidget& x, bool v) { x.b[0] = v; }),
        property(
            "b1", [](BenchWidget& x) { return x.b[1]; }, [](BenchWidget& x, bool v) { x.b[1] = v; }),
        property(
            "b2", [](BenchWidget& x) { return x.b[2]; }, [](BenchWidget& x, bool v) { x.b[2] = v; }),
        property(
            "t0", [](BenchWidget& x) { return x.text[0]; },
            [](BenchWidget& x, const std::string& v) { x.text[0] = v; }),
        property(
            "t1", [](BenchWidget& x) { return x.text[1]; },
            [](BenchWidget& x, const std::string& v) { x.text[1] = v; }),
        property("area", &BenchWidget::area),
        property(
            "c0", [](BenchWidget& x) { return x.color[0]; },
            [](BenchWidget& x, std::optional<platform::Color> v) { x.color[0] = v; }),
        property(
            "c1", [](BenchWidget& x) { return x.color[1]; },
            [](BenchWidget& x, std::optional<platform::Color> v) { x.color[1] = v; }),
        property(
            "a0", [](BenchWidget& x) { return x.align[0]; },
            [](BenchWidget& x, std::shared_ptr<ZETextAlignType> v) { x.align[0] = std::move(v); }),
        property(
            "a1", [](BenchWidget& x) { return x.align[1]; },
            [](BenchWidget& x, std::shared_ptr<ZETextAlignType> v) { x.align[1] = std::move(v); }),
    });
}

// Names must match the declared properties. The size is fixed at 20: a missing entry would leave a
// pair of null pointers that the timed loop still visits, while an extra one would not compile.
const std::pair<const char*, const char*> kAttributes[20] = {
    {"w0", "120"}, {"w1", "24"}, {"w2", "3"}, {"w3", "0"}, {"w4", "-8"}, {"w5", "65536"},
    {"d0", "0.5"}, {"d1", "12.25"}, {"d2", "1e3"}, {"d3", "7"}, {"b0", "yes"}, {"b1", "NO"},
    {"b2", "true"}, {"t0", "涨幅"}, {"t1", "600000"}, {"area", "0 0 120 24"}, {"c0", "#FF8000"},
    {"c1", "255 0 0 128"}, {"a0", "center"}, {"a1", "right"}};

// Kept out of line so that each round makes a real call and the compiler cannot fold the constant
// assignments into the timing loop.
[[gnu::noinline]] void setDirectly(BenchWidget& x) {
    x.w[0] = 120, x.w[1] = 24, x.w[2] = 3, x.w[3] = 0, x.w[4] = -8, x.w[5] = 65536;
    x.d[0] = 0.5, x.d[1] = 12.25, x.d[2] = 1e3, x.d[3] = 7;
    x.b[0] = true, x.b[1] = false, x.b[2] = true;
    x.text[0] = "涨幅", x.text[1] = "600000";
    x.area = platform::Rect(0, 0, 120, 24);
    // The hex pairs of "#FF8000" in decimal: FF is 255, 80 is 128 and 00 is 0.
    x.color[0] = platform::Color::fromRGB255(255, 128, 0);
    x.color[1] = platform::Color::fromRGB255(255, 0, 0, 128);
    // Both align fields get a new heap object on each call and drop the one they held, so the
    // direct cost includes two allocations, not just plain stores.
    x.align[0] = std::make_shared<ZETextAlignType>(int8_t{1});
    x.align[1] = std::make_shared<ZETextAlignType>(int8_t{2});
}

void BM_TwentyAttributesFromTexts(benchmark::State& state) {
    auto widget = std::make_shared<BenchWidget>();
    const int rounds = 20000;
    auto start = std::chrono::steady_clock::now();
    // The direct rounds run before the state loop and are timed by hand, so they stay out of the
    // time that the benchmark library reports.
    for (int i = 0; i < rounds; ++i) {
        setDirectly(*widget);
        // Makes the compiler assume that the stored values are read, so the stores of a round
        // cannot be dropped because the next round overwrites them.
        benchmark::ClobberMemory();
    }
    // Nanoseconds per call of setDirectly: 20,000 rounds in 4 ms would give 4,000,000 / 20,000 =
    // 200.
    double directNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
    auto loopStart = std::chrono::steady_clock::now();
    // A fresh Value is built from the text for each attribute, so that conversion is part of the
    // measured cost.
    for (auto _ : state)
        for (const auto& [name, text] : kAttributes) benchmark::DoNotOptimize(setPropertyValue(*widget, Value(text), name));
    // One iteration sets all twenty attributes, so this is a time per twenty, the same unit as
    // directNs.
    double byNameNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - loopStart).count() /
                      static_cast<double>(state.iterations());
    state.counters["direct_ns"] = directNs;
    // For example, 3,000 ns by name against 200 ns direct gives 15, which is within the goal.
    state.counters["ratio"] = byNameNs / directNs;
    state.counters["goal_ratio"] = 20;
}
BENCHMARK(BM_TwentyAttributesFromTexts);

}  // namespace
}  // namespace widgets
