// The date field: its text in each locale's form, typed and stepped parts kept within the month, the
// minimum and maximum, and the delegate that hears every user change and may replace it.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

namespace {

using namespace platform;

TimeInterval day(const char* text) {
    return *DateFormatter("yyyy/MM/dd HH:mm").dateFromString(std::string(text) + " 12:00");
}

std::string shown(TimeInterval t) {
    return DateFormatter("yyyy/MM/dd").stringFromDate(t);
}

class Recorder : public DatePickerCellDelegate {
public:
    std::vector<std::string> proposed;
    std::optional<TimeInterval> replaceWith;
    void datePickerCell(DatePicker&, TimeInterval& date, double&) override {
        proposed.push_back(shown(date));
        if (replaceWith) date = *replaceWith;
    }
};

class DateField : public platform::testing::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        window = makeWindow();
        field = std::make_shared<DatePicker>(Rect(10, 10, 140, 22));
        window->contentView()->addSubview(field);
        field->setDateValue(day("2024/01/31"));
        recorder = std::make_shared<Recorder>();
        field->setDelegate(recorder);
    }
    void key(uint16_t code, std::string chars = {}) {
        field->keyDown(Event::key(EventType::kKeyDown, code, 0, std::move(chars)));
    }
    // Clicks the part at a character position of the text.
    void clickPart(double x) {
        field->mouseDown(Event::mouse(EventType::kLeftMouseDown, field->convertPointToView(Point(x, 11), nullptr)));
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<DatePicker> field;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(DateField, LocaleForms) {
    struct Case {
        const char* locale;
        DatePicker::Elements elements;
        const char* text;
    };
    const Case cases[] = {
        {"en_CA", DatePicker::Elements::kYearMonthDay, "2024-01-31"},
        {"zh_SG", DatePicker::Elements::kYearMonthDay, "31/01/2024"},
        {"en_ZA", DatePicker::Elements::kYearMonthDay, "2024/01/31"},
        {"", DatePicker::Elements::kYearMonthDay, "2024/1/31"},
        {"en_CA", DatePicker::Elements::kYearMonth, "2024-01"},
        {"zh_SG", DatePicker::Elements::kYearMonth, "01/2024"},
    };
    for (const Case& c : cases) {
        field->setLocale(c.locale);
        field->setDatePickerElements(c.elements);
        EXPECT_EQ(field->stringValue(), c.text) << c.locale;
    }
}

TEST_F(DateField, SteppedAndTypedPartsStayInTheirMonth) {
    field->setLocale("en_CA");
    clickPart(42);  // the month of "2024-01-31"
    ASSERT_EQ(field->selectedPart(), 2);
    key(kVK_UpArrow);
    EXPECT_EQ(shown(field->dateValue()), "2024/02/29");  // 31 January a month on: the last of February
    key(kVK_DownArrow);
    key(kVK_DownArrow);
    EXPECT_EQ(shown(field->dateValue()), "2024/12/29");  // months wrap within the year
    key(kVK_Tab);
    key(0, "0");
    key(0, "5");
    EXPECT_EQ(shown(field->dateValue()), "2024/12/05");
    clickPart(5);  // the year
    for (const char* digit : {"2", "0", "2", "3"}) key(0, digit);
    EXPECT_EQ(shown(field->dateValue()), "2023/12/05");
    const std::vector<std::string> heard = {"2024/02/29", "2024/01/29", "2024/12/29",
                                            "2024/12/05", "2023/12/05"};
    // A digit that cannot start a valid day yet ("0") proposes nothing.
    EXPECT_EQ(recorder->proposed, heard);
}

TEST_F(DateField, BoundsAndTheDelegateHaveTheLastWord) {
    field->setLocale("en_ZA");
    field->setMinDate(day("2024/01/01"));
    field->setMaxDate(day("2024/06/30"));
    field->setDateValue(day("2030/05/05"));
    EXPECT_EQ(shown(field->dateValue()), "2024/06/30");
    clickPart(5);
    key(kVK_DownArrow);  // 2023 lies below the minimum
    EXPECT_EQ(shown(field->dateValue()), "2024/01/01");
    recorder->replaceWith = day("2024/03/03");
    key(kVK_UpArrow);
    EXPECT_EQ(shown(field->dateValue()), "2024/03/03");
}

}  // namespace
