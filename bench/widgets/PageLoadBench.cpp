// Opening a 500-widget page as the terminal does: the page built from its file, its own sheet (inline
// entries and a linked file) put under the application's frame sheet and base sheet, every widget styled
// through that chain of three, and its saved view state restored (one button in five keeps its state;
// 45 of them have another title). Reference in the
// same run: pugixml parsing the files an open reads (the page, its linked sheet, its saved state) from
// memory. Goals: at most 50 times the reference, and the whole open under 10 ms. The application's
// sheets are read once, as at start-up; closing the pages is not timed. The page has no script, so it
// never makes a script context: a page with scripts pays some 0.4 ms for its context and some 2 us
// for each named widget it publishes there.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "data/SystemLog.h"
#include "frame/ServiceTable.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEPageServices.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/object/ClassBuilder.h"
#include "tests/widgets/SerializeTestKit.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"

// The page class under a name of its own: the widget test kits this program shares stand in for the
// page under its usual class name.
class BenchPage : public page::ZEUIPage {
    HX_OBJECT(page::ZEUIPage)
};
HX_CLASS_NAMED(BenchPage, "ZEBenchPage") {}

namespace {

namespace fs = std::filesystem;

constexpr int kPanels = 50;
constexpr int kButtonsPerPanel = 9;  // 50 panels and 450 buttons: 500 widgets below the page

// The chain above every page: a base sheet and the frame sheet under it.
class ChainResources : public widgets::ZEStyleResources {
  public:
    std::shared_ptr<widgets::ZEWStyleSheet> base = widgets::ZEWStyleSheet::create();
    std::shared_ptr<widgets::ZEWStyleSheet> frame = widgets::ZEWStyleSheet::create();
    ChainResources() { frame->setParentWSS(base.get()); }
    std::shared_ptr<widgets::ZEWStyleSheet> frameWSStyle() const override { return frame; }
};

std::string sheet(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text = "<wsstyle>";
    for (const auto& [key, values] : entries) text += "<" + key + ">" + values + "</" + key + ">";
    return text + "</wsstyle>";
}

struct Files {
    fs::path folder = fs::temp_directory_path() / ("bench_widgets_page_" + std::to_string(::getpid()));
    std::string page = (folder / "page.xml").string();
    std::string baseSheet = (folder / "base_wss.xml").string();
    std::string frameSheet = (folder / "frame_wss.xml").string();
    std::string pageSheet = (folder / "page_wss.xml").string();
    std::string state = (folder / "state.xml").string();
    std::vector<std::string> bytes;  // the files an open reads, for the reference
    std::shared_ptr<ChainResources> resources = std::make_shared<ChainResources>();
    int widgets = 0;

    Files() {
        fs::create_directories(folder);
        std::ofstream(baseSheet) << sheet(
            {{"view", "<backcolor>#101010</backcolor><forecolor>#eeeeee</forecolor>"},
             {"sbutton", "<font>12</font><bordertype>all</bordertype>"},
             {"panel", "<backcolor>#202020</backcolor>"}});
        std::ofstream(frameSheet) << sheet({{"sbutton", "<forecolor>#ffcc00</forecolor>"},
                                            {"sbutton.view", "<backcolor>#303030</backcolor>"},
                                            {"odd", "<forecolor>#00ccff</forecolor>"}});
        std::ofstream(pageSheet) << sheet(
            {{"view", "<bordertype>none</bordertype>"}, {"b0", "<backcolor>#ff0000</backcolor>"}});
        std::string xml =
            "<benchpage name=\"bench\" caption=\"bench\">\n<link type=\"text/style\" "
            "href=\"page_wss.xml\"/>\n";
        xml += "<style><sbutton><font>13</font></sbutton></style>\n";
        for (int p = 0; p < kPanels; ++p) {
            const std::string n = std::to_string(p);
            xml += "<view name=\"panel" + n + "\" styletags=\"panel\" width=\"300\" height=\"40\">\n";
            ++widgets;
            for (int b = 0; b < kButtonsPerPanel; ++b) {
                const std::string i = std::to_string(p * kButtonsPerPanel + b);
                // One button in five keeps its state for the user, as a page's customisable widgets do.
                const int n = p * kButtonsPerPanel + b;
                xml += "  <sbutton name=\"b" + i + "\"" + (n % 5 == 0 ? " isSerialize=\"yes\"" : "") +
                       " title=\"T" + i + "\" width=\"30\" height=\"20\"" +
                       (b % 2 ? " styletags=\"odd\"" : "") + "/>\n";
                ++widgets;
            }
            xml += "</view>\n";
        }
        xml += "</benchpage>\n";
        std::ofstream(page) << xml;
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void readAll() {
        bytes.clear();
        for (const std::string& f : {page, pageSheet, state}) {
            std::stringstream s;
            s << std::ifstream(f).rdbuf();
            bytes.push_back(s.str());
        }
    }
};

Files& files() {
    static Files f;
    return f;
}

void setUp() {
    static bool once = [] {
        page::ZERegisterWidgets::registerAllWidgets();
        page::ZERegisterWidgets::getInstance().registerWidgetsClass("sbutton", "SerialButton");
        page::ZERegisterWidgets::getInstance().registerWidgetsClass("benchpage", "ZEBenchPage");
        data::ZESetSystemLogSink([](std::string_view) {});
        frame::installService<widgets::ZEStyleResources>(files().resources);
        // The application's sheets are read at start-up, not with each page.
        files().resources->base->loadFrameStyleWithFile(files().baseSheet, false);
        files().resources->frame->loadFrameStyleWithFile(files().frameSheet, false);
        // The page services' own restore of saved view state runs at load.
        frame::installService<page::ZEPageServices>(nullptr);
        // The saved state: half of the kept buttons got another title.
        auto page = page::ZELayoutLoader::defaultLayoutLoader().loadPage(files().page, "");
        if (!page) std::abort();
        for (int i = 0; i < kPanels * kButtonsPerPanel; i += 10) {
            auto button = std::dynamic_pointer_cast<widgets::testkit::SerialButton>(
                page->getWidgets("b" + std::to_string(i)));
            if (!button) std::abort();
            button->title = "changed " + std::to_string(i);
        }
        widgets::ZESerialize::serializeForView(*page, files().state);
        page->closePage();
        files().readAll();
        return true;
    }();
    (void)once;
}

// Opened pages are closed after the timing: taking a page down is not opening it.
std::vector<std::shared_ptr<page::ZEUIPage>>& opened() {
    static std::vector<std::shared_ptr<page::ZEUIPage>> pages;
    return pages;
}

void openOnce() {
    auto page = page::ZELayoutLoader::defaultLayoutLoader().loadPage(files().page, files().state);
    if (!page) std::abort();
    opened().push_back(std::move(page));
}

void closeOpened() {
    for (const auto& page : opened()) page->closePage();
    opened().clear();
}

void parseOnce() {
    for (const std::string& text : files().bytes) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
}

// Checks once that the open did what it is timed for: styled through the chain and restored.
void checkOnce() {
    ChainResources& chain = *files().resources;
    auto page = page::ZELayoutLoader::defaultLayoutLoader().loadPage(files().page, files().state);
    auto b10 =
        page ? std::dynamic_pointer_cast<widgets::testkit::SerialButton>(page->getWidgets("b10")) : nullptr;
    if (!b10 || b10->title != "changed 10" || !page->wstylesheet ||
        page->wstylesheet->parentWSS() != chain.frame.get() ||
        !page->wstylesheet->wssDictionaryForName("b0")) {
        std::fprintf(stderr, "the page did not open as timed\n");
        std::abort();
    }
    page->closePage();
}

void BM_OpenPage500WithStyleChainAndSavedState(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        openOnce();
        state.PauseTiming();
        closeOpened();
        state.ResumeTiming();
    }
    state.counters["widgets"] = files().widgets;
}
BENCHMARK(BM_OpenPage500WithStyleChainAndSavedState)->Unit(benchmark::kMillisecond);

void BM_ParseSameFiles(benchmark::State& state) {
    setUp();
    for (auto _ : state) parseOnce();
}
BENCHMARK(BM_ParseSameFiles)->Unit(benchmark::kMillisecond);

void BM_OpenVsParseRatio(benchmark::State& state) {
    setUp();
    checkOnce();
    for (auto _ : state) {
        // The median of single opens: a busy machine stretches some of them.
        std::vector<double> times;
        for (int i = 0; i < 31; ++i) {
            const double t0 = bench::ThreadSeconds();
            openOnce();
            times.push_back((bench::ThreadSeconds() - t0) * 1e3);
            closeOpened();
        }
        closeOpened();
        bench::Report("open of a " + std::to_string(files().widgets) + "-widget page, style chain and saved state (ms)",
                      "1 ms", bench::RatioOf(times), bench::AtMost(10));
        bench::Report("open 500-widget page, 3 sheets, saved state", "pugixml parse of the same files",
                      bench::MeasureSettled(openOnce, parseOnce, closeOpened), bench::AtMost(50));
    }
}
BENCHMARK(BM_OpenVsParseRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
