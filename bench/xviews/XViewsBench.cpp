// A page step of the data list over a 100,000-row table: the cursor and window move a page and 40 rows
// of 12 columns are drawn, against drawing the same 480 texts as plain text layouts in the same cells.
// Goal: at most 1.5 times; the frame time is printed beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "connect/DBTableField.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"

namespace xviews {
namespace {

constexpr int kRows = 100000, kColumns = 12, kShown = 40;

std::shared_ptr<ZHFCTableBasePacket> bigTable() {
    std::vector<DBTableField> fields(kColumns);
    int32_t offset = 0;
    for (int c = 0; c < kColumns; ++c) {
        DBTableField& f = fields[static_cast<size_t>(c)];
        std::memset(&f, 0, sizeof f);
        std::snprintf(f.name, sizeof f.name, "f%d", c);
        f.type = c < 2 ? (82 | (c == 0 ? kFieldRoleKey : 0)) : 66;
        f.width = c < 2 ? 16 : 8;
        f.format = 2;
        f.offset = offset;
        offset += f.width;
    }
    std::vector<uint8_t> records(static_cast<size_t>(kRows) * static_cast<size_t>(offset), 0);
    for (int r = 0; r < kRows; ++r) {
        uint8_t* row = records.data() + static_cast<size_t>(r) * static_cast<size_t>(offset);
        std::snprintf(reinterpret_cast<char*>(row), 16, "%06d.SH", r);
        std::snprintf(reinterpret_cast<char*>(row + 16), 16, "name %d", r % 977);
        for (int c = 2; c < kColumns; ++c) {
            const double v = r * 0.01 + c;
            std::memcpy(row + fields[static_cast<size_t>(c)].offset, &v, 8);
        }
    }
    auto t = std::make_shared<ZHFCTableBasePacket>();
    t->setLocalTable(std::move(fields), offset, std::move(records));
    return t;
}

void BM_PageStep(benchmark::State& state) {
    ListColorSchemeDefaults(10, nullptr);
    SDBColorSchemeDefaults(10, nullptr);
    auto list = std::make_shared<XListView>();
    list->setFrame(platform::Rect(0, 0, 12 * 80 + 2, 2 + 22 + kShown * 22));
    auto table = bigTable();
    list->setTbDataPacket(table);
    for (int c = 0; c < kColumns; ++c) list->headerView()->getHeaderPacketAtIndex(c)->width = 80;
    list->headerView()->calcHeaderCellPosition();
    platform::Bitmap bitmap(12 * 80 + 2, 2 + 22 + kShown * 22);
    platform::GraphicsContext ctx(bitmap);
    platform::GraphicsContext::Scope scope(ctx);
    auto step = [&] {
        if (list->firstRow + 2 * list->pageVisableRows() >= kRows) list->doAction_GotoFirstRow();
        list->doAction_GotoNextPage();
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
                const auto text =
                    table->getDataStringAtRow(first + r, int64_t{c}, static_cast<const char*>(nullptr));
                platform::AttributedString(text.value_or(""), attrs)
                    .drawInRect(ctx, platform::Rect(c * 80.0 + 2, 24.0 + r * 22.0 + 3, 76, 18));
            }
    };
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(step, plain, 9, 0.2);
        bench::Report("a page step in a 100,000-row table, 40 rows of 12 columns drawn",
                      "the same 480 texts drawn as plain layouts", r, bench::AtMost(1.5));
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) step();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 20;
        std::printf("GOAL\tdata list page step, 40 rows of 12 columns\t%.2f ms\t< 4 ms\t%s\n", ms,
                    ms < 4 ? "pass" : "FAIL");
        std::fflush(stdout);
    }
}
BENCHMARK(BM_PageStep)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace xviews
