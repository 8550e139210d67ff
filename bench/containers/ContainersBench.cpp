// Drawing the two-panel range calendar (84 day cells with their numbers, lunar texts and marks) against
// laying out and drawing the same texts alone with plain text layouts, in interleaved rounds.
// Goal: at most 1.5 times the reference.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "containers/CalendarUtils.h"
#include "containers/ZEUICalendarEx.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

namespace {

using platform::Rect;

struct Scene {
    std::shared_ptr<containers::ZEUICalendarEx> calendar = std::make_shared<containers::ZEUICalendarEx>();
    platform::Bitmap bitmap{601, 390};
    // The texts the calendar draws: day numbers and lunar names of both panels, weekdays, titles.
    struct Text {
        std::string text;
        double size;
        Rect rect;
    };
    std::vector<Text> texts;

    Scene() {
        containers::CalendarUtils::loadHolidayText(R"({"2024": {"204": 2, "209": 1, "218": 2}})");
        calendar->setFrame(Rect(0, 0, 601, 390));
        calendar->setStartDate(20240205);
        calendar->setEndDate(20240305);
        drawCalendar();  // fills the cell table and the lunar cache
        for (int p = 0; p < 2; ++p) {
            for (const auto& [cell, day] : calendar->cells(p)) {
                texts.push_back({std::to_string(day % 100), 14, Rect(cell.x(), cell.y() - 2, 30, 30)});
                texts.push_back({containers::CalendarUtils::chineseNameOfDay(day, 0), 10,
                                 Rect(cell.x(), cell.y() + 12, 30, 30)});
            }
            for (int i = 0; i < 7; ++i) texts.push_back({"日", 14, Rect(19 + 39 * i + 300 * p, 43, 25, 25)});
            texts.push_back({"2024年", 14, Rect(110 + 300 * p, 45, 60, 20)});
        }
    }
    void drawCalendar() {
        platform::GraphicsContext ctx(bitmap);
        calendar->displayRectIgnoringOpacity(calendar->bounds(), ctx);
    }
    void drawTexts() {
        platform::GraphicsContext ctx(bitmap);
        for (const Text& t : texts) {
            platform::TextAttributes a;
            a.font = platform::Font::fontWithName("Helvetica Neue", t.size);
            a.paragraph.alignment = platform::TextAlignment::kCenter;
            platform::AttributedString(t.text, std::move(a)).drawInRect(ctx, t.rect);
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_DrawRangeCalendar(benchmark::State& state) {
    for (auto _ : state) scene().drawCalendar();
}
BENCHMARK(BM_DrawRangeCalendar)->Unit(benchmark::kMicrosecond);

void BM_DrawSameTextsPlain(benchmark::State& state) {
    for (auto _ : state) scene().drawTexts();
}
BENCHMARK(BM_DrawSameTextsPlain)->Unit(benchmark::kMicrosecond);

void BM_RangeCalendarVsTextsRatio(benchmark::State& state) {
    for (auto _ : state) {
        Scene& s = scene();
        bench::Report("two-panel range calendar, 84 day cells with lunar texts and marks",
                      "the same texts as plain text layouts",
                      bench::Measure([&] { s.drawCalendar(); }, [&] { s.drawTexts(); }), bench::AtMost(1.5));
    }
}
BENCHMARK(BM_RangeCalendarVsTextsRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
