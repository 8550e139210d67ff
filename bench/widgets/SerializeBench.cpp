// Saving and restoring the view state of a 500-widget page (450 buttons in 45 resizable panels, a list,
// a chart and a dataset widget; one button in ten and one panel in five changed). References in the same
// run: for saving, pugixml building and writing a document of one element per widget with two
// attributes (what a save that kept everything would write); for restoring, pugixml parsing the saved
// text. Goals: saving at most 12 times its reference (every widget's saved properties are read and
// compared with their baselines); restoring at most 60 times its reference: each restored element looks
// its view up by saved id, a walk of the widget tree as every view lookup by name is (a button deep in
// the page costs some 40 us of the 0.7 ms), and sets its values through the attribute road.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "bench/Ratio.h"
#include "tests/widgets/SerializeTestKit.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEViewExtensions.h"

namespace widgets {
namespace {

using platform::XMLDocument;
using platform::XMLElement;

std::shared_ptr<testkit::SerialPage> changedPage() {
    auto page = testkit::buildSerialPage(450);
    ZESerialize::cacheSerializeParams(*page);
    for (int i = 0; i < 450; i += 10)
        std::dynamic_pointer_cast<testkit::SerialButton>(viewWithName(*page, "b" + std::to_string(i)))
            ->title = "changed";
    for (int p = 0; p < 45; p += 5) {
        auto panel = viewWithName(*page, "panel" + std::to_string(p));
        for (const auto& c : page->constraints())
            if (c->firstItem() == panel) c->setConstant(c->constant() + 20);
    }
    return page;
}

void BM_SaveAndRestore500WidgetPage(benchmark::State& state) {
    // Freed blocks stay with the process, so that neither side pays page faults that depend on what ran
    // before it (the reference swung tenfold with them).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    auto page = changedPage();
    auto fresh = testkit::buildSerialPage(450);
    ZESerialize::cacheSerializeParams(*fresh);
    XMLDocument saved;
    ZESerialize::serializeForView(*page, saved.setRoot("serialize"));
    const std::string text = saved.toString();
    size_t elements = saved.root().children().size();

    auto save = [&] {
        XMLDocument doc;
        ZESerialize::serializeForView(*page, doc.setRoot("serialize"));
        benchmark::DoNotOptimize(doc.toString());
    };
    const size_t widgets = allSubViews(*page).size() + 1;
    auto write = [&] {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("serialize");
        for (size_t i = 0; i < widgets; ++i) {
            pugi::xml_node e = root.append_child(("b" + std::to_string(i)).c_str());
            e.append_attribute("name") = "title";
            e.append_attribute("value") = ("T" + std::to_string(i)).c_str();
        }
        std::ostringstream out;
        doc.save(out, "  ", pugi::format_raw);
        benchmark::DoNotOptimize(out.str());
    };
    auto restore = [&] {
        auto doc = XMLDocument::parse(text);
        ZESerialize::unSerializeForView(*fresh, doc->root());
    };
    auto parse = [&] { benchmark::DoNotOptimize(XMLDocument::parse(text)); };

    for (auto _ : state) {
        bench::Report("saving a 500-widget page's view state to text",
                      "pugixml writing one element per widget", bench::Measure(save, write, 7, 0.1),
                      bench::AtMost(12));
        bench::Report("restoring a 500-widget page's view state from text", "pugixml parsing the same text",
                      bench::Measure(restore, parse, 7, 0.1), bench::AtMost(60));
    }
    auto timeOf = [](auto& run) {
        const int runs = 20;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i) run();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
               runs;
    };
    state.counters["save_us"] = timeOf(save);
    state.counters["restore_us"] = timeOf(restore);
    state.counters["write_us"] = timeOf(write);
    state.counters["parse_us"] = timeOf(parse);
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["widgets"] = static_cast<double>(widgets);
}
BENCHMARK(BM_SaveAndRestore500WidgetPage)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace widgets
