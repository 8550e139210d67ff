// The date picker on an injected clock: its texts ("today()" offsets, formats, styles), the fields it
// builds, where its drop list goes on the screen, and which calendar clicks complete a pick.
#include <gtest/gtest.h>

#include "../platform/ui/UiTestSupport.h"
#include "containers/ZEUICalendarEx.h"
#include "containers/ZEUIDatePicker.h"
#include "controls/ZEUIComboBoxDropList.h"
#include "controls/ZEUILabel.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Event.h"
#include "tests/containers/LocalTime.h"

namespace {

using containers::ZEUIDatePicker;
using platform::Point;
using platform::Rect;

std::string day(std::optional<platform::TimeInterval> t) {
    return t ? platform::DateFormatter("yyyy/MM/dd").stringFromDate(*t) : "none";
}

class DatePicker : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        clock->set(localNoonMs(2026, 3, 31));
    }
    std::shared_ptr<ZEUIDatePicker> make(int64_t count, std::optional<std::string> start,
                                         std::optional<std::string> end = std::nullopt) {
        auto p = std::make_shared<ZEUIDatePicker>();
        p->dateCount = count;
        p->maxYear = 2100;
        p->setStartDate(std::move(start));
        p->setEndDate(std::move(end));
        p->onInitialize();
        p->setFrame(Rect(0, 0, 260, 20));
        return p;
    }
};

TEST_F(DatePicker, TextsOfDays) {
    struct Case {
        const char* text;
        const char* day;
    };
    const Case cases[] = {
        {"today()", "2026/03/31"},
        {"TODAY()", "2026/03/31"},
        {"TODAY()+2y", "2028/03/31"},
        {"today()+1Y", "2027/03/31"},
        {"today()-3m", "2025/12/31"},
        {"today()+1m", "2026/04/30"},  // the day kept within the shorter month
        {"Today()-10d", "2026/03/31"},  // a unit other than m or y adds nothing
        {"today()x", "2026/03/31"},
        {"today()+99999999y", "none"},  // beyond the year 9999: refused
        {"2024/02/09", "2024/02/09"},
        {"2024-02-09", "none"},
        {"2024/02/30", "none"},
        {"", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(day(ZEUIDatePicker::dateFromText(c.text, "yyyy/MM/dd")), c.day) << c.text;
    EXPECT_EQ(day(ZEUIDatePicker::dateFromText("09.02.2024", "dd.MM.yyyy")), "2024/02/09");
    EXPECT_EQ(day(ZEUIDatePicker::dateFromInt(20240229)), "2024/02/29");
    EXPECT_EQ(day(ZEUIDatePicker::dateFromInt(20230229)), "none");
}

TEST_F(DatePicker, FieldsAndStyles) {
    auto range = make(0, "2024/02/01", "2024/02/29");
    ASSERT_TRUE(range->firstField() && range->secondField());
    EXPECT_EQ(range->firstField()->stringValue(), "2024-02-01");  // dateFormat 0: en_CA
    EXPECT_EQ(*range->endDate(), "2024/02/29");
    auto single = make(1, std::nullopt);
    EXPECT_FALSE(single->secondField());
    EXPECT_EQ(*single->startDate(), "2026/03/31");  // no text: the field's own day, today
    // Style 2 shows year and month but keeps day texts; style 1 uses the month format.
    range->setDateStyle(2);
    EXPECT_EQ(range->firstField()->stringValue(), "2024-02");
    EXPECT_EQ(*range->startDate(), "2024/02/01");
    range->setDateStyle(1);
    EXPECT_EQ(*range->startDate(), "2024/02");
    EXPECT_EQ(range->dateIntFromString("2024/02"), 20240201);
    // The fields keep within minYear ... maxYear.
    auto late = std::make_shared<ZEUIDatePicker>();
    late->dateCount = 1;
    late->setStartDate(std::string("TODAY()+2y"));
    late->onInitialize();
    EXPECT_EQ(*late->startDate(), "2026/12/31");  // maxYear defaults to the current year
}

TEST_F(DatePicker, CalendarPicks) {
    struct Case {
        int64_t count;
        bool range;
        bool complete;
    };
    for (Case c : {Case{0, true, false}, Case{1, true, false}, Case{2, true, true}, Case{1, false, true},
                   Case{-1, false, false}}) {
        auto p = make(c.range ? 0 : 1, "2024/02/01", "2024/02/29");
        EXPECT_EQ(p->clickDate(c.count, 20240305, 20240320), c.complete) << c.count << c.range;
        EXPECT_EQ(*p->startDate(), c.complete ? "2024/03/05" : "2024/02/01");
        EXPECT_EQ(*p->endDate(), c.complete && c.range ? "2024/03/20" : "2024/02/29");
    }
}

TEST_F(DatePicker, DropListStaysOnTheScreen) {
    // The headless screen: 1920 x 1080, visible from y 25.
    struct Case {
        Rect window;
        int64_t count;
        Rect list;
    };
    const Case cases[] = {
        {Rect(100, 100, 400, 300), 0, Rect(100, 120, 600, 390)},    // below the widget
        {Rect(1500, 100, 400, 300), 0, Rect(1320, 120, 600, 390)},  // shifted left: 600 stay visible
        {Rect(1700, 100, 200, 300), 1, Rect(1620, 120, 300, 390)},  // a single day's list: 300 wide
        {Rect(100, 900, 400, 300), 0, Rect(100, 510, 600, 390)},    // near the bottom: above the widget
    };
    for (const Case& c : cases) {
        auto w = makeWindow(c.window);
        auto p = make(c.count, "2024/02/01", "2024/02/29");
        w->contentView()->addSubview(p);
        p->setFrame(Rect(0, 0, 260, 20));
        const Rect list = p->calcPopupPosition();
        EXPECT_EQ(list, c.list) << c.window.x() << "," << c.window.y();
        p->onButtonClick();
        ASSERT_TRUE(p->dropListShown());
        EXPECT_EQ(p->calendar()->startDate(), 20240201);
        EXPECT_EQ(p->calendar()->selectDay(1), 20240229);  // the right panel opens on the end's month
        EXPECT_EQ(p->dropList()->floatWnd()->frame().size.width, c.list.width());
    }
}

}  // namespace
