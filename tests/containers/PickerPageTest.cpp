// A page with a year picker against the loopback data server: created by its alias with its
// attributes, shown and rendered, and a script reading the year in the band.
#include <gtest/gtest.h>

#include "containers/ZEUIYearPicker.h"
#include "page/ZEUIPage.h"
#include "tests/kit/PageKit.h"

namespace {

const char* kPage = R"(<page name="pickers">
  <yearpicker name="years" minYear="2000" maxYear="2030" todaybackcolor="#2060C0"/>
  <constraints>
    <vfl format="H:|-(10)-[years(80)]" views="years"/>
    <vfl format="V:|-(10)-[years(120)]" views="years"/>
  </constraints>
</page>)";

TEST(PickerPage, YearPickerFromPageXml) {
    kit::PageKit kit;
    auto page = kit.load(kPage);
    ASSERT_TRUE(page);
    auto years = std::dynamic_pointer_cast<containers::ZEUIYearPicker>(page->getWidgets("years"));
    ASSERT_TRUE(years);
    EXPECT_EQ(years->minYear(), 2000);
    EXPECT_EQ(years->maxYear(), 2030);
    EXPECT_EQ(years->todaybackcolor.toInt(), 0xFFC06020u);
    kit.show(page);
    years->setYear(2012);
    kit.render("year-picker-page.png");
    EXPECT_EQ(years->selectYear(), 2012);
    // Years before minYear are not drawn: the strip stops at 2000.
    years->setYear(1995);
    kit.render("year-picker-page-top.png");
    EXPECT_EQ(years->selectYear(), 2012);
}

}  // namespace
