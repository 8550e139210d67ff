// One keystroke of a code search over loopback: the edit's text changes, its result list asks the data
// server, takes the answer and the floating panel is drawn; against the same query (the same text as
// the provider's literal) committed and answered through a bare provider whose rows the list shows are
// drawn as plain text layouts (code and name) in a bitmap of the panel's size: both sides then ask,
// answer and draw, as the row's goal assumes; the plain panel is cleared before its rows are drawn, as
// the window clears the panel's. Both alternate between two texts, so each run waits for a
// new answer. Goal: at most 1.5 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "bench/LoopbackMarket.h"
#include "bench/Ratio.h"
#include "controls/ZEUIComboBoxDropList.h"
#include "controls/ZEUIEdit.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "data/ZESDBManager.h"
#include "list/ZEUIKeyboardSpiritList.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Window.h"
#include "tests/kit/TestStartUp.h"

namespace {

constexpr const char* kTexts[2] = {"6000", "6001"};

struct Search {
    std::filesystem::path folder;
    std::unique_ptr<frame::StartUp> startUp;
    std::unique_ptr<bench::LoopbackMarket> market;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<controls::ZEUIEdit> edit;
    std::shared_ptr<data::ZEDataProvider> bare;
    std::unique_ptr<platform::Bitmap> plainPanel;
    int typed = 0, asked = 0;

    static bool runUntil(const std::function<bool()>& done) { return bench::LoopbackMarket::runUntil(done); }
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "bench_controls code search: %s\n", what);
        std::abort();
    }

    Search() {
        folder = std::filesystem::temp_directory_path() /
                 ("bench-controls-search-" + std::to_string(std::random_device{}()));
        startUp = std::make_unique<frame::StartUp>(kit::testStartUpOptions(folder / "data"));
        market = std::make_unique<bench::LoopbackMarket>(*startUp, folder, 2000, "bench_controls code search");

        const std::filesystem::path file = folder / "pages" / "search.xml";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << R"(<page name="search">
  <edit name="code" type="spirit" editable="1" spiritHeight="250" spiritWidth="300"/>
  <constraints>
    <vfl format="H:|-(10)-[code(150)]" views="code"/><vfl format="V:|-(10)-[code(24)]" views="code"/>
  </constraints>
</page>)";
        page = page::ZELayoutLoader::defaultLayoutLoader().loadPage(file.string(), "");
        if (!page) fail("the page did not load");
        edit = std::dynamic_pointer_cast<controls::ZEUIEdit>(page->getWidgets("code"));
        if (!edit || !edit->edit() || !edit->spiritList()) fail("no code-search edit on the page");
        const platform::Rect frame({0, 0}, {400, 300});
        window = platform::Window::create(frame);
        page->setFrame(frame);
        page->setHidden(true);
        window->contentView()->addSubview(page);
        window->makeKeyAndOrderFront();
        page->willDisplayAllSubViews();
        page->setHidden(false);
        page->didDisplayAllSubViews();
        edit->focusTextField();

        bare = data::ZESDBManager::getSDBManager()->newDataProvider();
        if (!bare) fail("no provider");
        bare->subscribe = false;
        bare->setSqlmodel(std::string(list::ZEUIKeyboardSpiritList::kDefaultQuery));
        plainPanel = std::make_unique<platform::Bitmap>(300, 250);
        // Both roads answered once before timing.
        keystroke();
        keystroke();
        ask();
        ask();
    }
    ~Search() {
        window->close();
        market.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    static bool startsWith(const std::string& code, const char* text) { return code.rfind(text, 0) == 0; }

    // The text changes as typing changes it; done once the list shows the new rows and the panel is drawn.
    void keystroke() {
        const char* text = kTexts[typed++ & 1];
        platform::TextEditingView& field = *edit->edit();
        field.setStringValue(text);
        edit->textDidChange(field);
        auto* list = edit->spiritList();
        if (!runUntil([&] {
                return list->numberOfRows() > 0 && list->dataSource &&
                       startsWith(list->dataSource->getFieldValueByName("stroke", 0), text);
            }))
        {
            std::fprintf(stderr, "typed %s rows %lld first %s hidden %d\n", text, (long long)list->numberOfRows(),
                         list->dataSource ? list->dataSource->getFieldValueByName("stroke", 0).c_str() : "-",
                         int(list->isHiddenOrHasHiddenAncestor()));
            fail("the result list never showed the typed text's rows");
        }
        if (auto panel = edit->floatSpirit()->floatWnd()) panel->displayIfNeeded();
        window->displayIfNeeded();
    }

    // The same query through a provider alone: the text as its literal, committed, answered.
    void ask() {
        const char* text = kTexts[asked++ & 1];
        bare->setSQLModelParamValue(platform::Value(std::string(text)), "search");
        if (!bare->executeReader()) fail("the bare provider did not ask");
        if (!runUntil([&] {
                return bare->numberOfRecord() > 0 &&
                       startsWith(bare->getStringValueAtRow(bare->firstRow(), "stroke").value_or(""), text);
            }))
            fail("the bare provider never took the answer");
        drawPlain();
    }

    // The rows the panel's list shows, as plain layouts of their code and name, on the panel's ground
    // cleared first (drawn over the last answer's rows, the picture would be wrong). The last row
    // shows in part and is drawn too.
    void drawPlain() {
        auto* list = edit->spiritList();
        platform::GraphicsContext ctx(*plainPanel);
        platform::GraphicsContext::Scope scope(ctx);
        const auto panel = edit->floatSpirit()->floatWnd();
        ctx.setFillColor(panel ? panel->backgroundColor() : platform::Color::whiteColor());
        ctx.fillRect(platform::Rect(0, 0, 300, 250));
        platform::TextAttributes attrs;
        attrs.font = platform::Font::systemFont(list->fontsize());
        const double rowHeight = static_cast<double>(std::max<int64_t>(list->rowheight(), 16));
        const int64_t shown = std::min<int64_t>(list->numberOfRows(), static_cast<int64_t>(std::ceil(250 / rowHeight)));
        int64_t row = bare->firstRow();
        for (int64_t r = 0; r < shown; ++r, ++row) {
            const double y = static_cast<double>(r) * rowHeight;
            platform::AttributedString(bare->getStringValueAtRow(row, "stroke").value_or(""), attrs)
                .drawInRect(ctx, platform::Rect(2, y, 96, rowHeight));
            platform::AttributedString(bare->getStringValueAtRow(row, "name").value_or(""), attrs)
                .drawInRect(ctx, platform::Rect(100, y, 196, rowHeight));
        }
    }
};

void BM_CodeSearchKeystroke(benchmark::State& state) {
    Search s;
    for (auto _ : state) s.keystroke();
}
BENCHMARK(BM_CodeSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_CodeSearchVsBareProvider(benchmark::State& state) {
    Search s;
    auto keystroke = [&] { s.keystroke(); };
    auto ask = [&] { s.ask(); };
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(keystroke, ask, 9, 0.2);
        bench::Report("one keystroke of a code search over loopback, text change to drawn result list",
                      "the same query answered through a bare provider, its shown rows drawn as plain layouts", r, bench::AtMost(1.5));
    }
}
BENCHMARK(BM_CodeSearchVsBareProvider)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
