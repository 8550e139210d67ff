// Switching a template view between two cached children of different types (each a template view of
// ten widgets), against hiding one plain view and showing another on the same page. The switch also
// finds the child by identify and counts the page's providers three times (the eviction check), so a
// few times the bare hide/show is expected. Goal: at most 20 times the reference.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/Ratio.h"
#include "page/ZETemplateView.h"
#include "page/ZEUIPage.h"

namespace page {
namespace {

std::shared_ptr<ZEUIViewTemplate> filled(const std::string& identify) {
    auto t = std::make_shared<ZEUIViewTemplate>();
    t->identify = identify;
    t->setName(identify);
    for (int i = 0; i < 10; ++i) {
        auto w = std::make_shared<widgets::ZEUIView>();
        w->identify = identify + std::to_string(i);
        t->addSubview(w);
    }
    return t;
}

struct Fixture {
    std::shared_ptr<ZEUIPage> page = std::make_shared<ZEUIPage>();
    std::shared_ptr<ZEUIViewTemplate> tv = std::make_shared<ZEUIViewTemplate>();
    std::shared_ptr<widgets::ZEUIView> plainA = std::make_shared<widgets::ZEUIView>(),
                                       plainB = std::make_shared<widgets::ZEUIView>();
    bool flip = false;
    Fixture() {
        page->setPage(page);
        tv->ref = std::string("quote");
        tv->dynamicreload = false;
        page->addSubview(tv);
        tv->setPage(page);
        tv->addToCache(tv->childCacheKey("stock"), filled("stockview"));
        tv->addToCache(tv->childCacheKey("fund"), filled("fundview"));
        tv->changeTemplateChildType("stock", nullptr);
        tv->changeTemplateChildType("fund", nullptr);
        page->addSubview(plainA);
        page->addSubview(plainB);
    }
    ~Fixture() { page->closePage(); }
    void switchType() {
        flip = !flip;
        benchmark::DoNotOptimize(tv->changeTemplateChildType(flip ? "stock" : "fund", nullptr));
    }
    void hideShow() {
        flip = !flip;
        (flip ? plainA : plainB)->setHidden(true);
        (flip ? plainB : plainA)->setHidden(false);
    }
};

void BM_TemplateSwitchCached(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.switchType();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TemplateSwitchCached);

void BM_HideShowTwoViews(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.hideShow();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HideShowTwoViews);

void BM_TemplateSwitchRatio(benchmark::State& state) {
    for (auto _ : state) {
        Fixture f;
        bench::Ratio r = bench::Measure([&] { f.switchType(); }, [&] { f.hideShow(); });
        bench::Report("switch a template view between two cached types", "hide one plain view, show another", r,
                      bench::AtMost(20));
    }
}
BENCHMARK(BM_TemplateSwitchRatio)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace page
