// A page step of the data list over a 100,000-row answer: the cursor moves a page, the list asks for the
// new row window, the answer of that window is merged into its received table and 40 rows of 12 columns
// are drawn; against drawing the same 480 texts as plain text layouts in the same cells.
// Goal: at most 1.5 times; the frame time is printed beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/xviews/FakeAnswerClient.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"

namespace xviews {
namespace {

constexpr int kRows = 100000, kColumns = 12, kShown = 40;

// The whole table as the server holds it; an answer carries the row window the statement asks for.
struct BigAnswer : xviewstest::FakeAnswerClient {
    BigAnswer() {
        for (int c = 0; c < kColumns; ++c)
            addField("f" + std::to_string(c), c < 2 ? kFieldText : kFieldDouble, c < 2 ? 16 : 8, 2, c == 0);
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
    auto step = [&] {
        if (list->firstRow + 2 * list->pageVisableRows() >= kRows) list->doAction_GotoFirstRow();
        list->doAction_GotoNextPage();
        answer();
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
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) step();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 20;
        std::printf("GOAL\tdata list page step, 40 rows of 12 columns\t%.2f ms\t< 4 ms\t%s\n", ms,
                    ms < 4 ? "pass" : "FAIL");
        std::fflush(stdout);
    }
    list->destroy();
}
BENCHMARK(BM_PageStep)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace xviews
