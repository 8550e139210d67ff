// Loading a page of 500 elements (inline styles, a linked sheet, 20 data providers with data sources
// and bindings) from its file, against parsing the same file alone, in interleaved rounds. Goal: the
// whole load under 30 ms; the ratio to parsing is printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/Ratio.h"
#include "data/SystemLog.h"
#include "page/ZELayoutLoader.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/XMLDocument.h"

namespace {

struct PageFiles {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_page";
    std::string page = (folder / "bench.xml").string();
    int elements = 0;

    PageFiles() {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "bench_wss.xml") << "<wsstyle><view><backcolor>#101010</backcolor></view>"
                                                   "<label><font>12</font></label></wsstyle>";
        std::string xml = "<page name=\"bench\" var_w=\"120\" caption=\"bench\">\n";
        elements = 1;
        auto add = [&](const std::string& line, int count) {
            xml += line + "\n";
            elements += count;
        };
        add("<link type=\"text/style\" href=\"bench_wss.xml\"/>", 1);
        add("<style><view><forecolor>#eeeeee</forecolor><bordertype>all</bordertype></view>"
            "<edit><font>14</font></edit></style>",
            6);
        for (int p = 0; p < 20; ++p) {
            std::string n = std::to_string(p);
            add("<view name=\"panel" + n + "\" keyname=\"panels\" width=\"$var_w\" height=\"300\" desc=\"panel " + n + "\">", 1);
            add("  <sdbs><sdb name=\"q" + n + "\" sql=\"select code,name,price from quote where code='{code=600000}'\"/></sdbs>", 2);
            add("  <dataSource name=\"ds" + n + "\" dataProviderName=\"q" + n + "\"><field name=\"code\"/><field name=\"price\"/></dataSource>", 3);
            add("  <bind><databind datasource=\"panel" + n + "\" datapath=\"selection.price\" destobj=\"v" + n +
                    "_0\" destpath=\"text\"/></bind>",
                2);
            add("  <connections><action event=\"click\" script=\"go(" + n + ")\"/></connections>", 2);
            for (int r = 0; r < 13; ++r)
                add("  <view name=\"v" + n + "_" + std::to_string(r) + "\" width=\"60\" height=\"20\" text=\"cell\" desc=\"d\"/>", 1);
            add("</view>", 0);
        }
        while (elements < 500) add("<view width=\"10\" height=\"10\"/>", 1);
        xml += "</page>\n";
        std::ofstream(page) << xml;
    }
    ~PageFiles() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

PageFiles& files() {
    static PageFiles f;
    return f;
}

void setUp() {
    static bool once = [] {
        page::ZERegisterWidgets::registerAllWidgets();
        ZESetSystemLogSink([](std::string_view) {});
        return true;
    }();
    (void)once;
}

void loadOnce() {
    auto p = page::ZELayoutLoader::defaultLayoutLoader().loadPage(files().page, "");
    if (!p) std::abort();
    p->closePage();
}

void parseOnce() {
    auto doc = platform::XMLDocument::load(files().page);
    benchmark::DoNotOptimize(doc);
}

void BM_LoadPage500(benchmark::State& state) {
    setUp();
    for (auto _ : state) loadOnce();
    state.counters["elements"] = files().elements;
}
BENCHMARK(BM_LoadPage500)->Unit(benchmark::kMillisecond);

void BM_ParseOnly500(benchmark::State& state) {
    setUp();
    for (auto _ : state) parseOnce();
}
BENCHMARK(BM_ParseOnly500)->Unit(benchmark::kMillisecond);

void BM_LoadVsParseRatio(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) loadOnce();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 5;
        std::printf("GOAL\tpage load of %d elements\t%.2f ms\t<= 30 ms\t%s\n", files().elements, ms,
                    ms <= 30 ? "pass" : "FAIL");
        bench::Ratio ratio = bench::Measure(loadOnce, parseOnce);
        // Building widgets, providers and styles costs far more than reading the file; the ratio is
        // reported to watch for regressions in the loader's own work.
        bench::Report("load 500-element page", "parse the same file", ratio, bench::AtMost(60));
    }
}
BENCHMARK(BM_LoadVsParseRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
