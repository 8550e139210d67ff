// The year picker on an injected clock: the band and the selected year, setYear's offsets, the wheel
// and its snap, animated scrolling after a release and press-and-hold, all with timers that fire on an
// ordinary page, and a rendered strip.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "../platform/ui/UiTestSupport.h"
#include "containers/ZEUIYearPicker.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Event.h"
#include "tests/containers/LocalTime.h"

namespace {

using containers::ZEUIYearPicker;
using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;


class YearPicker : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        clock->set(localNoonMs(2026, 3, 1));
        picker = std::make_shared<ZEUIYearPicker>();
        picker->setFrame(Rect(0, 0, 80, 120));
    }
    void draw() { (void)picker->bitmapImageRepForCachingDisplayInRect(picker->bounds()); }
    // Moves the clock in 10 ms steps, letting the timers fire after each.
    void tick(int64_t ms) {
        for (int64_t t = 0; t < ms; t += 10) {
            clock->advance(10);
            platform::RunLoop::main().runUntilIdle();
        }
    }
    Event at(EventType type, double y) {
        return Event::mouse(type, picker->convertPointToView(Point(40, y), nullptr));
    }
    std::shared_ptr<ZEUIYearPicker> picker;
};

TEST_F(YearPicker, BandAndSetYear) {
    EXPECT_EQ(picker->curYear(), 2026);
    draw();
    EXPECT_EQ(picker->selectYear(), 2026);  // offset 0: the current year's row starts at H/2
    struct Case {
        double height;
        int64_t year, offset, selected;
    };
    const Case cases[] = {
        {120, 2010, 10 - 320, 2010},
        {120, 2030, 10 + 80, 2030},
        {98, 2010, 19 - 320, 2011},  // remainder 19: the selection point falls into the next row
        {121, 1900, 10 - 2520, 1900},
    };
    for (const Case& c : cases) {
        picker->setFrame(Rect(0, 0, 80, c.height));
        picker->setYear(c.year);
        EXPECT_EQ(picker->offset(), c.offset) << c.height << " " << c.year;
        draw();
        EXPECT_EQ(picker->selectYear(), c.selected) << c.height << " " << c.year;
    }
    // No years to show: the selection stays.
    picker->setMinYear(2000);
    picker->setMaxYear(1990);
    picker->setSelectYear(1234);
    draw();
    EXPECT_EQ(picker->selectYear(), 1234);
}

TEST_F(YearPicker, WheelSnapsAfterTheGesture) {
    draw();
    // Half a row and a bit: the wheel moves 10 points per line without precise deltas.
    picker->scrollWheel(Event::scroll(Point(40, 60), 0, -1.3, false));
    EXPECT_EQ(picker->offset(), 13);
    draw();
    EXPECT_EQ(picker->selectYear(), 2026);
    tick(150);
    EXPECT_EQ(picker->offset(), 13);  // gesture still pending
    tick(100);
    EXPECT_EQ(picker->offset(), 10);  // snapped to 2026 in the band
    // A candidate of exactly 0 leaves the strip where it is.
    picker->scrollWheel(Event::scroll(Point(40, 60), 0, 10, true));
    EXPECT_EQ(picker->offset(), 10);
    // Past the last year the event is ignored whole.
    picker->setYear(2100);
    picker->scrollWheel(Event::scroll(Point(40, 60), 0, -5, false));
    EXPECT_EQ(picker->offset(), 10 + 20 * 74);
}

TEST_F(YearPicker, ReleaseScrollsTheRowIntoTheBandAndHeldPressRepeats) {
    picker->setYear(2026);
    draw();
    // Two rows below the band: the band's row starts at 50 (H/2 - r).
    picker->mouseUp(at(EventType::kLeftMouseUp, 50 + 40 + 5));
    EXPECT_TRUE(picker->animating());
    tick(100);
    EXPECT_TRUE(picker->animating());
    tick(200);
    EXPECT_FALSE(picker->animating());
    draw();
    EXPECT_EQ(picker->selectYear(), 2028);

    // Holding the press on the last visible row keeps the strip scrolling on.
    picker->mouseDown(at(EventType::kLeftMouseDown, 115));
    tick(1000);
    draw();
    EXPECT_GT(picker->selectYear(), 2030);
    picker->mouseUp(at(EventType::kLeftMouseUp, 500));  // outside: only ends the press
    tick(600);
    int64_t year = picker->selectYear();
    tick(600);
    draw();
    EXPECT_EQ(picker->selectYear(), year);
}

TEST_F(YearPicker, Renders) {
    picker->setYear(2024);
    auto bitmap = picker->bitmapImageRepForCachingDisplayInRect(picker->bounds());
    ASSERT_TRUE(bitmap);
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "year-picker.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(bitmap->writePNG(out));
    // 2026 lies two rows below the band (the band's row starts at 50): filled with the today colour.
    platform::Color today = bitmap->colorAt(12, 90 + 5);
    EXPECT_GT(today.red(), 0.9);
    EXPECT_LT(today.green(), 0.2);
    // 2020 is divisible by 10: a dot beside its row, 6 x 6 at (5, top + 120 mod 3 + 6).
    picker->setYear(2021);
    auto second = picker->bitmapImageRepForCachingDisplayInRect(picker->bounds());
    platform::Color dot = second->colorAt(8, 30 + 9);
    EXPECT_LT(dot.red(), 0.3);
    EXPECT_GT(dot.alpha(), 0.5);
}

}  // namespace
