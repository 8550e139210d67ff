// Loading a page of 500 elements (inline styles, three linked sheets, 20 data providers with data
// sources and bindings) from its files, against pugixml parsing the same bytes (the page and its sheets)
// from memory, in interleaved rounds: a reference that does not depend on the project's own loader.
// Goals: at most 50 times the reference and at most 10 ms a load (median of interleaved rounds).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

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
        // Three sheets of a few dozen rules each.
        for (int k = 0; k < 3; ++k) {
            std::string sheet = "<wsstyle>";
            for (int r = 0; r < 40; ++r) {
                const std::string name = "panel" + std::to_string(r) + ".view" + std::to_string(k);
                sheet += "<" + name + "><backcolor>#1010" + std::to_string(10 + r) + "</backcolor><font>" +
                         std::to_string(10 + r % 6) + "</font></" + name + ">";
            }
            sheet += "<label><font>12</font></label></wsstyle>";
            std::ofstream(folder / ("bench_wss" + std::to_string(k) + ".xml")) << sheet;
        }
        std::string xml = "<page name=\"bench\" var_w=\"120\" caption=\"bench\">\n";
        elements = 1;
        auto add = [&](const std::string& line, int count) {
            xml += line + "\n";
            elements += count;
        };
        for (int k = 0; k < 3; ++k)
            add("<link type=\"text/style\" href=\"bench_wss" + std::to_string(k) + ".xml\"/>", 1);
        add("<style><view><forecolor>#eeeeee</forecolor><bordertype>all</bordertype></view>"
            "<edit><font>14</font></edit></style>",
            6);
        for (int p = 0; p < 20; ++p) {
            std::string n = std::to_string(p);
            add("<view name=\"panel" + n +
                    "\" keyname=\"panels\" width=\"$var_w\" height=\"300\" desc=\"panel " + n + "\">",
                1);
            add("  <sdbs><sdb name=\"q" + n +
                    "\" sql=\"select code,name,price from quote where code='{code=600000}'\"/></sdbs>",
                2);
            add("  <dataSource name=\"ds" + n + "\" dataProviderName=\"q" + n +
                    "\"><field name=\"code\"/><field name=\"price\"/></dataSource>",
                3);
            add("  <bind><databind datasource=\"panel" + n + "\" datapath=\"selection.price\" destobj=\"v" +
                    n + "_0\" destpath=\"text\"/></bind>",
                2);
            add("  <connections><action event=\"click\" script=\"go(" + n + ")\"/></connections>", 2);
            for (int r = 0; r < 13; ++r)
                add("  <view name=\"v" + n + "_" + std::to_string(r) +
                        "\" width=\"60\" height=\"20\" text=\"cell\" desc=\"d\"/>",
                    1);
            add("</view>", 0);
        }
        while (elements < 500) add("<view width=\"10\" height=\"10\"/>", 1);
        xml += "</page>\n";
        std::ofstream(page) << xml;
        for (const std::string name : {"bench.xml", "bench_wss0.xml", "bench_wss1.xml", "bench_wss2.xml"}) {
            std::ifstream in(folder / name, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            texts.push_back(bytes.str());
        }
    }
    std::vector<std::string> texts;  // the page and its sheets, as the reference parses them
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
        // Freed blocks stay with the process: neither the load nor the parse pays page faults that depend
        // on what ran before it (the reference swung tenfold with them).
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        page::ZERegisterWidgets::registerAllWidgets();
        data::ZESetSystemLogSink([](std::string_view) {});
        return true;
    }();
    (void)once;
}

void loadOnce() {
    auto p = page::ZELayoutLoader::defaultLayoutLoader().loadPage(files().page, "");
    if (!p) std::abort();
    p->closePage();
}

// pugixml parsing the page and its three sheets from memory.
void parseOnce() {
    for (const std::string& text : files().texts) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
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
        bench::Report("load 500-element page with 3 sheets (ms)", "1 ms", bench::Millis(loadOnce, 7, 3),
                      bench::AtMost(10));
        bench::Report("load 500-element page with 3 sheets", "pugixml parsing the same bytes from memory",
                      bench::Measure(loadOnce, parseOnce), bench::AtMost(50));
    }
}
BENCHMARK(BM_LoadVsParseRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
