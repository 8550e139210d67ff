// Drawing the traffic view with a full ring of 120 packets against drawing the same texts (the 22 row
// labels, their values and the 120 list lines, as the view draws them) with plain platform text layouts
// at the same places, in one run.
// Goal: at most 1.3 times.
// The style designer's objects tree of a page of 2,000 widgets (dataset element, rows, layout) against
// loading the same element into a plain dataset and data source. Goal: at most 3 times.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "devtools/DevToolsClasses.h"
#include "devtools/ZEUINetworkFlux.h"
#include "devtools/ZEUIStyleDesign.h"
#include "devtools/ZEUIStyleListView.h"
#include "page/ZERegisterWidgets.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"

namespace {

void BM_TrafficViewFullRing(benchmark::State& state) {
    auto flux = std::make_unique<connection::ClientNetworkFlux>();
    std::memset(flux.get(), 0, sizeof *flux);
    flux->nMaxReceiveItems = connection::kClientNetworkFluxRing;
    flux->nLastReceiveIndex = 1000;
    flux->iCreateTime = 1700000000;
    for (int i = 0; i < connection::kClientNetworkFluxRing; ++i) {
        connection::ClientNetWorkReceivePacket& r = flux->receivePackets[i];
        r.nChannel = 10 + i % 3;
        r.nDataLen = 100 + i * 37;
        r.nUpdate = static_cast<int8_t>(i % 6);
        std::strncpy(r.chChangeFlag, "++-+", sizeof r.chChangeFlag);
        std::strncpy(r.chEngineName, i % 2 ? "FileManager" : "行情列表", sizeof r.chEngineName);
        r.iTime = 1700000000000 + int64_t(i) * 350;
        r.iEngineElapsedTime = 1200 + i;
        r.iQueryElapsedTime = 3400 + i;
    }
    auto view = std::make_shared<devtools::ZEUINetworkFlux>();
    view->setFrame({0, 0, 600, 2400});
    view->setClientNetworkFlux(flux.get());
    platform::Bitmap bitmap(600, 2400);
    platform::GraphicsContext ctx(bitmap);
    platform::GraphicsContext::Scope scope(ctx);

    // Every text the view draws, where it draws it: the row labels, their values and the list lines.
    // (The values are part of what the view must draw; a reference without them did less work.)
    struct Text {
        std::string text;
        platform::Point at;
        platform::Color color;
    };
    std::vector<Text> texts;
    {
        platform::RecordingContext recording({600, 2400});
        platform::GraphicsContext::Scope recordingScope(recording);
        view->drawRect(view->bounds());
        for (const auto& call : recording.calls(platform::DrawCall::Kind::kText))
            texts.push_back({call.text, call.bounds.origin, call.color});
    }
    platform::TextAttributes attrs;
    attrs.font = platform::Font::systemFont(13);
    auto drawView = [&] { view->drawRect(view->bounds()); };
    auto plain = [&] {
        for (const Text& t : texts) {
            attrs.foreground = t.color;
            platform::AttributedString(t.text, attrs).drawAtPoint(ctx, t.at);
        }
    };
    if (texts.size() < 142) return state.SkipWithError("the view drew fewer texts than its rows and lines");
    state.counters["texts"] = static_cast<double>(texts.size());
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(drawView, plain, 9, 0.2);
        bench::Report("traffic view with a full ring of 120 packets drawn",
                      "the same texts (labels, values, lines) with plain text layouts", r, bench::AtMost(1.3));
    }
}
BENCHMARK(BM_TrafficViewFullRing)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StyleObjectsTree2000(benchmark::State& state) {
    page::ZERegisterWidgets::registerAllWidgets();
    devtools::registerClasses();
    // 40 panels of 49 widgets under one root: 1,961 widgets.
    auto root = std::make_shared<widgets::ZEUIView>();
    for (int p = 0; p < 40; ++p) {
        auto panel = std::make_shared<widgets::ZEUIView>();
        for (int w = 0; w < 48; ++w) panel->addSubview(std::make_shared<widgets::ZEUIView>());
        root->addSubview(panel);
    }
    auto designer = std::make_shared<devtools::ZEUIStyleDesign>();
    auto list = std::make_shared<devtools::ZEUIStyleListView>();
    list->setFrame({0, 0, 400, 600});
    auto set = std::make_shared<data::ZEDataSet>();
    auto source = std::make_shared<data::ZEDataSource>();
    set->addDataSource(source);
    const platform::XMLDocument element = designer->makeObjectsTreeXMLNodeForView(root);
    auto plainSet = std::make_shared<data::ZEDataSet>();
    auto plainSource = std::make_shared<data::ZEDataSource>();
    plainSet->addDataSource(plainSource);

    auto tree = [&] {
        const platform::XMLDocument doc = designer->makeObjectsTreeXMLNodeForView(root);
        set->removeAllRecord();
        set->loadFromXmlNode(doc.root());
        list->loadFromDataSource(source);
        list->layoutChilds();
    };
    auto plain = [&] {
        plainSet->removeAllRecord();
        plainSet->loadFromXmlNode(element.root());
        benchmark::DoNotOptimize(plainSource->recordCount());
    };
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(tree, plain, 5, 0.2);
        bench::Report("style designer objects tree of 2,000 widgets (element, rows, layout)",
                      "the same element loaded into a plain dataset and data source", r, bench::AtMost(3));
    }
}
BENCHMARK(BM_StyleObjectsTree2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
