// Wheels editing a UTC time stamp in place and the date-time picker: month and year changes that roll
// over month ends, the geometry of clicks and scrolling, what is reported when, and "到今天".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "../platform/ui/UiTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "xbase/XChartButton.h"
#include "xbase/XPickerView.h"

namespace xbasetest {

// Counts the reports, since these tests are about when and how often a change is announced.
class PickerTarget : public platform::Object {
    HX_OBJECT(platform::Object)
    int changes = 0;
};
HX_CLASS(PickerTarget) {
    c.declare({
        method("changed", [](PickerTarget& t) { ++t.changes; }),
    });
}

namespace {

using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;
using xbase::UtcDateTime;
using xbase::XDateTimePicker;
using xbase::XPickerView;

// Month and day count from 1, unlike the wheels' items, which count from 0.
int64_t stamp(int64_t y, int64_t m, int64_t d, int64_t seconds = 0) {
    return UtcDateTime{y, m, d, seconds}.toMilliseconds();
}
// Packs the date into one readable number: 29 February 2024 becomes 20240229. The time of day is
// dropped.
int64_t ymd(int64_t ms) {
    UtcDateTime t = UtcDateTime::fromMilliseconds(ms);
    return t.year * 10000 + t.month * 100 + t.day;
}

TEST(PickerWheel, ComponentChangesRollOverMonthEnds) {
    struct Case {
        int64_t style, from, item, want;
    };
    // Month item 1 is February, year item 117 is 1900 + 117 = 2017 and day item 28 is the 29th. A
    // month change holds the day at the new month's end, so 31 January 2024 becomes 29 February. A
    // year change lets it run on, so 29 February 2016 becomes 1 March 2017. The 1969 row starts
    // from a negative stamp.
    const Case cases[] = {
        {XPickerView::kMonth, stamp(2000, 1, 31), 1, 20000229},
        {XPickerView::kMonth, stamp(1900, 1, 31), 1, 19000228},
        {XPickerView::kMonth, stamp(2023, 1, 31), 1, 20230228},
        {XPickerView::kMonth, stamp(2024, 1, 31), 1, 20240229},
        {XPickerView::kMonth, stamp(2024, 3, 31), 3, 20240430},
        {XPickerView::kYear, stamp(2016, 2, 29), 117, 20170301},
        {XPickerView::kYear, stamp(2016, 2, 29), 120, 20200229},
        {XPickerView::kDay, stamp(2024, 2, 10), 28, 20240229},
        {XPickerView::kYear, stamp(1969, 12, 31), 0, 19001231},
    };
    for (const Case& c : cases) {
        int64_t value = c.from + 3723000;  // 01:02:03 stays
        XPickerView wheel(c.style);
        // The wheel gets the address and edits the number in place, so value has to outlive its
        // use by the wheel.
        wheel.setDateTime(&value);
        wheel.calcDateTime(c.item);
        EXPECT_EQ(ymd(value), c.want) << c.from << " item " << c.item;
        EXPECT_EQ(UtcDateTime::fromMilliseconds(value).secondsOfDay, 3723);
    }
    // The top 16 bits are no part of the time.
    int64_t tagged = stamp(2024, 5, 6) | (int64_t{0x1234} << 48);
    XPickerView month(XPickerView::kMonth);
    month.setDateTime(&tagged);
    // May is item 4; the tag set in the upper bits must not shift the month.
    EXPECT_EQ(month.selectedItem(), 4);
}

class Picker : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        window = makeWindow(Rect(0, 0, 300, 200));
    }
    void TearDown() override {
        window->close();
        HeadlessTest::TearDown();
    }
    // The bitmap is thrown away. Drawing is wanted for its effect, because that is when a wheel
    // writes its selection into the value and reports it.
    void draw(platform::View& v) { (void)v.bitmapImageRepForCachingDisplayInRect(v.bounds()); }
    std::shared_ptr<platform::Window> window;
};

TEST_F(Picker, FirstDrawingReportsOnceAndClicksClamp) {
    auto target = std::make_shared<PickerTarget>();
    auto wheel = std::make_shared<XPickerView>(XPickerView::kDay);
    wheel->setFrame(Rect(0, 0, 60, 100));
    window->contentView()->addSubview(wheel);
    int64_t value = stamp(2024, 4, 10) + 500;  // not whole seconds
    wheel->setDateTime(&value);
    wheel->setAction("changed", target);
    // The first drawing cuts the extra 500 ms from the value and sends one report; the second
    // finds nothing new and stays silent.
    draw(*wheel);
    EXPECT_EQ(target->changes, 1);
    EXPECT_EQ(value, stamp(2024, 4, 10));
    EXPECT_EQ(wheel->totalItems(), 30);  // April
    draw(*wheel);
    EXPECT_EQ(target->changes, 1);

    // Items run down from the top: item s is centred at offset H/2 - s h + h/2.
    auto click = [&](double y) {
        // The event goes straight to the wheel, so points far outside its 100 points of height can
        // be tried.
        wheel->mouseDown(
            Event::mouse(EventType::kLeftMouseDown, wheel->convertPointToView(Point(30, y), nullptr)));
    };
    click(300);  // above item 0, which lies above the view while day 10 is centred
    // The selection moves with the click, but the date and the report follow at the next drawing.
    EXPECT_EQ(wheel->selectedItem(), 0);
    draw(*wheel);
    EXPECT_EQ(ymd(value), 20240401);
    EXPECT_EQ(target->changes, 2);
    click(-1000);  // below the last item
    EXPECT_EQ(wheel->selectedItem(), 29);
    draw(*wheel);
    EXPECT_EQ(ymd(value), 20240430);
}

TEST_F(Picker, WheelMovesTenPointsPerLineAndSelectsAtTheEnd) {
    auto target = std::make_shared<PickerTarget>();
    auto wheel = std::make_shared<XPickerView>(XPickerView::kMonth);
    wheel->setFrame(Rect(0, 0, 60, 100));
    window->contentView()->addSubview(wheel);
    int64_t value = stamp(2024, 6, 15);
    wheel->setDateTime(&value);
    wheel->setAction("changed", target);
    draw(*wheel);
    // Taken after the first drawing, so that its report is not counted as part of the scrolling.
    int reported = target->changes;
    double start = wheel->offsetY();
    Event e = Event::scroll(Point(10, 10), 0, -2, false);
    wheel->scrollWheel(e);
    // Two lines down at ten points a line lower the offset by 20.
    EXPECT_EQ(wheel->offsetY(), start - 20);
    EXPECT_TRUE(wheel->isScrolling());
    draw(*wheel);
    EXPECT_EQ(target->changes, reported);  // nothing while scrolling
    // A movement of zero with the last argument true ends the scrolling, and the wheel then
    // settles on an item.
    wheel->scrollWheel(Event::scroll(Point(10, 10), 0, 0, true));
    EXPECT_EQ(wheel->selectedItem(), 6);  // one item further down: July
    draw(*wheel);
    EXPECT_EQ(target->changes, reported + 1);
    EXPECT_EQ(ymd(value), 20240715);
    // Past the ends the offset is held at the last item.
    wheel->scrollWheel(Event::scroll(Point(10, 10), 0, -1000, false));
    wheel->scrollWheel(Event::scroll(Point(10, 10), 0, 0, true));
    EXPECT_EQ(wheel->selectedItem(), 11);
}

TEST_F(Picker, DateTimePickerAndToday) {
    // One hour past midnight plus 789 ms; the picker is expected to drop the fraction.
    const int64_t now = stamp(2024, 3, 5, 3600) + 789;
    // The clock is passed in, which keeps "today" fixed. The function refers to the local now, so
    // it must not be called after this test returns.
    auto picker = XDateTimePicker::create(0, [&] { return now; });
    picker->setFrame(Rect(0, 0, 260, 120));
    window->contentView()->addSubview(picker);
    // With no value attached, the picker shows the clock's time in whole seconds.
    EXPECT_EQ(picker->getDateTime(), now - 789);
    EXPECT_EQ(picker->yearPicker()->selectedItem(), 124);
    EXPECT_EQ(picker->monthPicker()->selectedItem(), 2);
    EXPECT_EQ(picker->dayPicker()->selectedItem(), 4);
    EXPECT_EQ(picker->rectPicker(), Rect(8, 8, 200, 104));
    EXPECT_EQ(picker->todayButton()->getFrame(), Rect(214, 8, 60, 18));

    auto target = std::make_shared<PickerTarget>();
    picker->setAction("changed", target);
    picker->doGoToday();  // no value pointer: nothing
    EXPECT_EQ(target->changes, 0);

    int64_t cell = stamp(1999, 12, 31);
    // Attaches a value, and the wheels follow it at once: 1999 is item 99.
    picker->setDateTime(&cell);
    EXPECT_EQ(picker->yearPicker()->selectedItem(), 99);
    picker->doGoToday();
    EXPECT_EQ(cell, now - 789);
    // One report for the whole jump, although year, month and day all change.
    EXPECT_EQ(target->changes, 1);
    EXPECT_EQ(picker->dayPicker()->selectedItem(), 4);

    // Rendering stands after the count checks because a wheel may report when it is first drawn.
    auto bitmap = picker->bitmapImageRepForCachingDisplayInRect(picker->bounds());
    ASSERT_TRUE(bitmap);
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "date-time-picker.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(bitmap->writePNG(out));
}

}  // namespace
}  // namespace xbasetest
