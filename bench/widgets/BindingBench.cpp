// 1,000 labels bound to one widget's text follow each change of it, against a plain loop that sets the
// same 1,000 texts in the same run. Goal: at most 400 times the plain loop (the observation dispatch of
// one key with 1,000 observers dominates).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "platform/RunLoop.h"
#include "tests/widgets/BindingTestKit.h"

namespace widgets {
namespace {

void BM_ThousandBoundLabels(benchmark::State& state) {
    using testkit::build;
    auto page = std::static_pointer_cast<testkit::BindTestPage>(build("ZEBindTestPage", {{"name", "page"}}));
    auto source = build("BindTestLabel", {{"name", "source"}}, page);
    std::vector<std::shared_ptr<ZEUIView>> labels;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "label" + std::to_string(i);
        labels.push_back(build("BindTestLabel", {{"name", name}}, page));
        page->bind("source", "text", name, "text", false);
    }
    ZEBindManager::fillBindInfo(page->bindInfos, page.get());

    int64_t value = 0;
    const std::vector<std::string> texts = {"10.01", "10.02", "10.03", "10.04"};
    auto follow = [&] {
        source->setValue(platform::Value(texts[static_cast<size_t>(++value) % texts.size()]), "text");
        // The page's group commit, once per change as a main-loop turn would run it.
        platform::RunLoop::main().runUntilIdle();
    };
    auto plain = [&] {
        const std::string& text = texts[static_cast<size_t>(++value) % texts.size()];
        for (auto& label : labels) label->text = text;
        benchmark::ClobberMemory();
    };
    double perSecond = 0;
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(follow, plain, 7, 0.1);
        bench::Report("1,000 bound labels follow one changing value", "a plain loop setting 1,000 texts", r,
                      bench::AtMost(400));
        auto start = std::chrono::steady_clock::now();
        const int runs = 50;
        for (int i = 0; i < runs; ++i) follow();
        perSecond = runs / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (labels.back()->text != source->text) state.SkipWithError("the labels did not follow");
    state.counters["changes_per_s"] = perSecond;
    state.counters["label_updates_per_s"] = perSecond * 1000;
}
BENCHMARK(BM_ThousandBoundLabels)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace widgets
