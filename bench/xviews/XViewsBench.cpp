// A page step of the data list over a 100,000-row answer: the cursor moves a page, the list asks for the
// new row window, the answer of that window is merged into its received table and 40 rows of 12 columns
// are drawn; against drawing the same 480 texts as plain text layouts in the same cells.
// Goal: at most 1.5 times; the frame time is printed beside it. And a data panel of 40 fields taking an
// answer and drawing, against the same captions and values as plain layouts: at most 1.5 times. And a
// text view showing a 2,000-row answer, against one platform text view given the same text: at most
// 1.3 times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "tests/kit/TestStartUp.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/xviews/FakeAnswerClient.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XPanelView.h"
#include "xviews/XTextViews.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

namespace xviews {
namespace {

constexpr int kRows = 100000, kColumns = 12, kShown = 40;

// The terminal's services started offline, so that views make their queries; removed at exit.
struct Services {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-xviews-" + std::to_string(std::random_device{}()));
    std::unique_ptr<frame::StartUp> startUp = std::make_unique<frame::StartUp>(kit::testStartUpOptions(folder / "data"));
    ~Services() {
        startUp.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};
Services& services() {
    static Services s;
    return s;
}

// The whole table as the server holds it; an answer carries the row window the statement asks for.
struct BigAnswer : xviewstest::FakeAnswerClient {
    BigAnswer() {
        for (int c = 0; c < kColumns; ++c)
            addField("f" + std::to_string(c), c < 2 ? tables::kFieldText : tables::kFieldDouble,
                     c < 2 ? 16 : 8, 2, c == 0);
        records.reserve(static_cast<size_t>(kRows) * static_cast<size_t>(recordSize));
        for (int r = 0; r < kRows; ++r) {
            uint8_t* row = addRow();
            putText(row, 0, std::to_string(600000 + r) + ".SH");
            putText(row, 1, "name " + std::to_string(r % 977));
            for (int c = 2; c < kColumns; ++c) put(row, static_cast<size_t>(c), r * 0.01 + c);
        }
    }
};

void BM_PageStep(benchmark::State& state) {
    (void)services();
    ListColorSchemeDefaults(10, nullptr);
    SDBColorSchemeDefaults(10, nullptr);
    BigAnswer server;
    xviewstest::OneQueryGroup group(&server);
    const double width = kColumns * 80 + 2, height = 2 + 22 + kShown * 22;
    auto list = std::make_shared<XListView>();
    list->setFrame(platform::Rect(0, 0, width, height));
    list->initSql();
    auto query = list->getMainQueryPacket();
    if (!query) {
        state.SkipWithError("the list made no query");
        return;
    }
    query->setStringSQL(std::string("select * from md.quote"));
    // The answer to whatever the list asked last arrives and is merged.
    auto answer = [&] {
        list->makeupListQuerySQL();
        server.ask(query->getPhaseSentence());
        query->doReceive(&group, nullptr, 0);
    };
    answer();
    for (int c = 0; c < kColumns; ++c) list->headerView()->getHeaderPacketAtIndex(c)->width = 80;
    list->headerView()->calcHeaderCellPosition();
    platform::Bitmap bitmap(static_cast<int>(width), static_cast<int>(height));
    platform::GraphicsContext ctx(bitmap);
    platform::GraphicsContext::Scope scope(ctx);
    int64_t missed = 0;  // steps whose shown rows were not in the merged answer
    auto step = [&] {
        if (list->firstRow + 2 * list->pageVisableRows() >= kRows) list->doAction_GotoFirstRow();
        list->doAction_GotoNextPage();
        answer();
        auto held = list->getTablePacket();
        if (!held || held->firstRow != list->firstRow + 1) ++missed;
        list->drawRect(list->bounds());
    };
    // The same texts as plain layouts in the same cells.
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName(list->listFontName, list->listPointFontSize);
    int64_t first = 0;
    auto plain = [&] {
        first = (first + kShown) % (kRows - kShown);
        for (int r = 0; r < kShown; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const uint8_t* row = server.records.data() + static_cast<size_t>(first + r) * server.recordSize;
                char text[32];
                if (c < 2) {
                    std::snprintf(text, sizeof text, "%.15s", reinterpret_cast<const char*>(row) + 16 * c);
                } else {
                    double v;
                    std::memcpy(&v, row + server.fields[static_cast<size_t>(c)].offset, 8);
                    std::snprintf(text, sizeof text, "%.2f", v);
                }
                platform::AttributedString(text, attrs)
                    .drawInRect(ctx, platform::Rect(c * 80.0 + 2, 24.0 + r * 22.0 + 3, 76, 18));
            }
    };
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(step, plain, 9, 0.2);
        bench::Report("a page step in a 100,000-row answer: window asked, answer merged, 40 rows of 12 columns drawn",
                      "the same 480 texts drawn as plain layouts", r, bench::AtMost(1.5));
        bench::Report("data list page step, 40 rows of 12 columns (ms)", "1 ms", bench::Millis(step, 7, 3),
                      bench::AtMost(4));
        if (missed) state.SkipWithError("the list drew rows it did not hold");
        std::fflush(stdout);
    }
    list->destroy();
}
BENCHMARK(BM_PageStep)->Iterations(1)->Unit(benchmark::kMillisecond);

// A data panel of 40 fields takes an answer (its values change every time) and draws, against drawing
// the same 40 captions and 40 values as plain layouts in the same places.
void BM_PanelAnswer(benchmark::State& state) {
    (void)services();
    SDBColorSchemeDefaults(10, nullptr);
    SetXPanelColorScheme(10);
    constexpr int kFields = 40;
    xviewstest::FakeAnswerClient answers[2];
    for (int version = 0; version < 2; ++version) {
        auto& a = answers[version];
        a.addField("zelkcode", tables::kFieldText, 16, 0, true);
        for (int f = 1; f < kFields; ++f) a.addField("field" + std::to_string(f), tables::kFieldDouble, 8, 2);
        uint8_t* row = a.addRow();
        a.putText(row, 0, "600000.SH");
        for (int f = 1; f < kFields; ++f) a.put(row, static_cast<size_t>(f), 10.0 + f + version * 0.01);
    }
    auto panel = std::make_shared<XPanelView>();
    panel->setFrame(platform::Rect(0, 0, 220, kFields * 20 + 16));
    panel->initSql();
    auto query = panel->getMainQueryPacket();
    if (!query) {
        state.SkipWithError("the panel made no query");
        return;
    }
    platform::Bitmap bitmap(220, kFields * 20 + 16);
    platform::GraphicsContext ctx(bitmap);
    platform::GraphicsContext::Scope scope(ctx);
    int version = 0;
    auto step = [&] {
        version ^= 1;
        xviewstest::OneQueryGroup group(&answers[version]);
        query->doReceive(&group, nullptr, 0);
        query->doQuery();
        panel->drawRect(panel->bounds());
    };
    step();
    std::vector<std::string> captions, values;
    for (const auto& p : *panel->arrayObjects) {
        auto cell = std::dynamic_pointer_cast<XPanelDataCell>(p->object());
        captions.push_back(cell->cellItem->title);
        values.push_back(cell->cellData->title);
    }
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName("Helvetica Neue", 14);
    auto plain = [&] {
        ctx.setFillColor(platform::Color::whiteColor());
        ctx.fillRect(panel->bounds());
        for (size_t i = 0; i < captions.size(); ++i) {
            const double y = 5 + 20.0 * static_cast<double>(i);
            platform::AttributedString(captions[i], attrs).drawInRect(ctx, platform::Rect(7, y, 56, 20));
            platform::AttributedString(values[i], attrs).drawInRect(ctx, platform::Rect(67, y, 136, 20));
        }
    };
    for (auto _ : state) {
        bench::Report("a data panel of 40 fields taking an answer and drawing",
                      "the same 80 captions and values drawn as plain layouts",
                      bench::Measure(step, plain, 9, 0.2), bench::AtMost(1.5));
    }
    panel->destroy();
}
BENCHMARK(BM_PanelAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

// A text view takes a 2,000-row answer (its values change every time) and draws, against one platform
// text view in a scroll view of the same size given the same text and drawn.
void BM_TextViewAnswer(benchmark::State& state) {
    (void)services();
    setTextViewColorScheme(10);
    constexpr int kAnswerRows = 2000;
    xviewstest::FakeAnswerClient answers[2];
    for (int version = 0; version < 2; ++version) {
        auto& a = answers[version];
        a.addField("date", tables::kFieldText, 12);
        a.addField("time", tables::kFieldText, 12);
        a.addField("match", tables::kFieldDouble, 8, 2);
        a.addField("volume", tables::kFieldDouble, 8, 0);
        for (int r = 0; r < kAnswerRows; ++r) {
            uint8_t* row = a.addRow();
            a.putText(row, 0, std::to_string(20150101 + r));
            a.putText(row, 1, "150000");
            a.put(row, 2, 10.0 + r * 0.01 + version * 0.01);
            a.put(row, 3, 1000.0 * r + version);
        }
    }
    const platform::Rect frame(0, 0, 480, 360);
    auto view = std::make_shared<XTextView>();
    view->setFrame(frame);
    view->initSql();
    auto query = view->getMainQueryPacket();
    if (!query) {
        state.SkipWithError("the text view made no query");
        return;
    }
    platform::Bitmap bitmap(480, 360);
    platform::GraphicsContext ctx(bitmap);
    platform::GraphicsContext::Scope scope(ctx);
    int version = 0;
    auto step = [&] {
        version ^= 1;
        xviewstest::OneQueryGroup group(&answers[version]);
        query->doReceive(&group, nullptr, 0);
        query->doQuery();
        view->displayRectIgnoringOpacity(view->bounds(), ctx);
    };
    // The reference: the texts of both answers, made once, shown alternately in a plain text view.
    std::string texts[2];
    for (int v = 0; v < 2; ++v) {
        step();
        texts[version] = view->text();
    }
    auto scroll = std::make_shared<platform::ScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    auto document = std::make_shared<platform::TextView>(platform::Rect(0, 0, frame.width(), frame.height()));
    scroll->setDocumentView(document);
    int shown = 0;
    auto plain = [&] {
        shown ^= 1;
        document->setString(texts[shown]);
        scroll->displayRectIgnoringOpacity(scroll->bounds(), ctx);
    };
    for (auto _ : state) {
        bench::Report("a text view showing a 2,000-row answer", "one platform text view given the same text",
                      bench::Measure(step, plain, 9, 0.2), bench::AtMost(1.3));
    }
    view->destroy();
}
BENCHMARK(BM_TextViewAnswer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace xviews
