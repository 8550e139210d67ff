// The clock's texts for injected instants and zones, its layout and tick; the progress ring's wait
// for the upload queue with a fake count and a captured quit.
#include <gtest/gtest.h>

#include "controls/ZEUIProgress.h"
#include "controls/ZEUITimeButton.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/controls/ControlsTestKit.h"
#include "widgets/ZEWidgetServices.h"
#include "tests/kit/StandIn.h"

namespace controls {
namespace {

using platform::DrawCall;
using platform::Rect;
using platform::TimeZone;

// Reads the text as UTC in a fixed locale, so the result does not depend on the zone or language
// of the machine. The result is used unchecked, so the text must fit the pattern exactly.
double utc(const char* text) {
    platform::DateFormatter f("yyyy-MM-dd HH:mm", "en_US_POSIX", TimeZone::utc());
    return *f.dateFromString(text);
}

// Notes the intervals asked for and never fires, so the clock moves only when a test calls
// OnTimerFlash itself.
struct RecordingTimer : widgets::ZEWidgetTimer {
    std::vector<int64_t> intervals;
    void addObjectCallback(const std::shared_ptr<widgets::ZEUIView>&, int64_t ms) override {
        intervals.push_back(ms);
    }
    void removeObject(const widgets::ZEUIView*) override {}
};

class Services : public ::testing::Test {
  protected:
    testing::FakeServices fake;
    kit::StandIn<ZEControlServices> standIn{&fake};
};

using Clock = Services;

TEST_F(Clock, TellsTheZonesDayAndHourDifference) {
    const struct {
        const char* nowUtc;
        int systemOffsetHours;
        const char* zone;
        const char* diff;
        const char* time;
    } cases[] = {
        {"2026-03-10 02:00", 0, "Asia/Shanghai", "今天, +8.0小时", "10:00"},
        {"2026-03-09 22:00", 8, "America/Bogota", "昨天, -13.0小时", "17:00"},    // 06:00 at UTC+8
        {"2026-03-10 13:00", 8, "Pacific/Kwajalein", "明天, +4.0小时", "01:00"},  // 21:00 at UTC+8
        {"2026-03-10 02:00", 8, "Asia/Shanghai", "今天, +0.0小时", "10:00"},
        {"2026-12-31 23:30", 0, "Asia/Tokyo", "明天, +9.0小时", "08:30"},   // across the year's end
        {"2026-03-10 02:00", 8, "No/SuchZone", "今天, -8.0小时", "10:00"},  // the system zone, offset 0
    };
    // In the second row 22:00 UTC is 06:00 on the 10th for the system at +8, while Bogota at -5
    // has 17:00 on the 9th: yesterday, and -5 - 8 = -13 hours. Over the year's end, 1 January must
    // count as the day after 31 December, so comparing days of the month would not do. An unknown
    // zone shows the system's time, but its difference is taken from offset 0, which gives -8.
    for (const auto& c : cases) {
        fake.clock = utc(c.nowUtc);
        fake.zone = TimeZone::fixedOffset(c.systemOffsetHours * 3600);
        auto clock = std::make_shared<ZEUITimeButton>();
        clock->zoneCity = std::string(c.zone);
        clock->format = std::string("HH:mm");
        // The zone and the format are set before this call, and the tick after it works out the
        // texts that are compared.
        clock->onInitialize();
        clock->OnTimerFlash();
        EXPECT_EQ(clock->diffText(), c.diff) << c.nowUtc << " " << c.zone;
        EXPECT_EQ(clock->timeText(), c.time) << c.nowUtc << " " << c.zone;
    }
}

TEST_F(Clock, TicksEvery500msAndKeepsItsFirstTextsForAServerSource) {
    RecordingTimer timer;
    kit::StandIn<widgets::ZEWidgetTimer> timerStandIn(&timer);
    auto clock = std::make_shared<ZEUITimeButton>();
    clock->city = std::string("北京");
    clock->timesrc = std::string("server");
    clock->onInitialize();
    EXPECT_EQ(timer.intervals, (std::vector<int64_t>{500}));
    // The tick must leave the texts alone when the source is the server. The difference still
    // reads +0 without a decimal, where a computed one reads +0.0.
    clock->OnTimerFlash();
    EXPECT_EQ(clock->timeText(), "00:00:00");
    EXPECT_EQ(clock->diffText(), "今天, +0小时");
    EXPECT_EQ(clock->cityText(), "北京");
}

TEST_F(Clock, LaysOutCaptionDifferenceAndTime) {
    // With both parts shown, the left half is split into two rows of 20 and the time takes the
    // right half. With one of them, both rects get the whole left half, so the other does not need
    // an empty one. With neither, the three rects all cover the full 200.
    const struct {
        bool city, diff;
        Rect cityRect, diffRect, timeRect;
    } cases[] = {
        {true, true, {0, 0, 100, 20}, {0, 20, 100, 20}, {100, 0, 100, 40}},
        {true, false, {0, 0, 100, 40}, {0, 0, 100, 40}, {100, 0, 100, 40}},
        {false, true, {0, 0, 100, 40}, {0, 0, 100, 40}, {100, 0, 100, 40}},
        {false, false, {0, 0, 200, 40}, {0, 0, 200, 40}, {0, 0, 200, 40}},
    };
    for (const auto& c : cases) {
        auto clock = std::make_shared<ZEUITimeButton>();
        clock->showCity = c.city;
        clock->showtimediff = c.diff;
        clock->setFrame({0, 0, 200, 40});
        EXPECT_EQ(clock->cityRect(), c.cityRect);
        EXPECT_EQ(clock->diffRect(), c.diffRect);
        EXPECT_EQ(clock->timeRect(), c.timeRect);
    }
    auto clock = std::make_shared<ZEUITimeButton>();
    clock->setFrame({0, 0, 200, 40});
    clock->onInitialize();
    auto rec = testing::record(*clock);
    // A clock with nothing set draws just its time, so the caption and the difference are off by
    // default.
    ASSERT_EQ(rec->texts(), (std::vector<std::string>{"00:00:00"}));
    EXPECT_NEAR(rec->calls(DrawCall::Kind::kText)[0].bounds.x(), 0, 1) << "left-aligned across the widget";
}

using Progress = Services;

TEST_F(Progress, FillsAsTheWaitGoesOnAndQuitsOnTheSeventyFifthTick) {
    fake.pending = 3;
    auto ring = std::make_shared<ZEUIProgress>();
    std::vector<std::string> shown;
    int ticks = 0;
    // The limit of 100 ends the loop if the quit never comes, and the count check below then fails
    // instead of hanging.
    while (fake.terminated == 0 && ticks < 100) {
        ring->OnTimerFlash();
        ++ticks;
        if (fake.terminated == 0) shown.push_back(ring->progressText());
    }
    EXPECT_EQ(ticks, 75);
    EXPECT_EQ(fake.terminated, 1);
    ASSERT_GE(shown.size(), 4u);
    // The texts fit a step of 1/75 rounded to the nearest percent: 1.33 gives 1, 2.67 gives 3,
    // then 4, and 5.33 gives 5. Cutting off the decimals would show 2% on the second tick.
    EXPECT_EQ((std::vector<std::string>(shown.begin(), shown.begin() + 4)),
              (std::vector<std::string>{"1%", "3%", "4%", "5%"}));
    ring->OnTimerFlash();
    EXPECT_EQ(fake.terminated, 1) << "quits once";
}

TEST_F(Progress, QuitsAtOnceWhenNothingIsPending) {
    fake.pending = 0;
    auto ring = std::make_shared<ZEUIProgress>();
    ring->OnTimerFlash();
    EXPECT_EQ(fake.terminated, 1);
    // The quit comes before any progress is added, so the ring is still at 0.
    EXPECT_EQ(ring->currentProgress(), 0);
}

TEST_F(Progress, DrawsTheRingAndPercentOnlyWithItsColours) {
    auto ring = std::make_shared<ZEUIProgress>();
    ring->setFrame({0, 0, 100, 100});
    ring->appearance().forecolor = platform::Color::blackColor();
    ring->backgroundLineColor = platform::Color::fromRGB255(200, 200, 200);
    ring->setCurrentProgress(0.5);
    // The other two colours and a progress of 0.5 are already set, so the missing progress colour
    // alone keeps the ring from being drawn.
    EXPECT_TRUE(testing::record(*ring)->calls().empty()) << "no progress colour";
    ring->progressLineColor = platform::Color::fromRGB255(0, 120, 255);
    auto rec = testing::record(*ring);
    const auto strokes = rec->calls(DrawCall::Kind::kStroke);
    ASSERT_EQ(strokes.size(), 2u);
    // An inset of 4 leaves a circle 92 across, and half of the 8 point line on either side brings
    // the stroke back to the full 100.
    EXPECT_EQ(strokes[0].bounds, Rect(0, 0, 100, 100)) << "the track inset by 4, line width 8";
    EXPECT_EQ(strokes[0].lineWidth, 8);
    EXPECT_EQ(strokes[1].color, *ring->progressLineColor);
    ASSERT_TRUE(strokes[1].path);
    // The path's bounds leave out the line width. Half of the 92 point circle is 92 wide and 46
    // high, and it starts at y 50 because the lower half is the one filled.
    const Rect arc = strokes[1].path->bounds();
    EXPECT_NEAR(arc.y(), 50, 0.5) << "half the circle, clockwise from three o'clock through the bottom";
    EXPECT_NEAR(arc.height(), 46, 0.5);
    EXPECT_NEAR(arc.width(), 92, 0.5);
    EXPECT_EQ(rec->texts(), (std::vector<std::string>{"50%"}));
}

}  // namespace
}  // namespace controls
