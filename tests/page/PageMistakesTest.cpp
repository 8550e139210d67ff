// A page written with mistakes loads with one log line per mistake, naming the page file and the line,
// and the rest of the page as written: the unknown widget leaves a place that says so, its neighbours
// laid out around it, and a refused attribute or value is said over its widget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/ReadingPlace.h"
#include "tests/kit/LogCapture.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEViewExtensions.h"

namespace page {
namespace {

// Line numbers matter: each mistake sits on the line the test expects it on.
const char* const kMistakesPage = R"~(<page name="mistakes" backcolor="#FFFFFF">
  <style><left><bakcolor>#FF0000</bakcolor></left></style>
  <view name="left" backcolor="#30A030" rowhieght="24"/>
  <fancywidget name="ghost" backcolor="#000000"><view name="inside"/></fancywidget>
  <view name="right" backcolor="#3050C0"/><roadprobe name="probe" mode="zebra"/>
  <listview name="list">
    <datamodels><datamodel name="m"><Field name="zelkcode" caption="code"/></datamodel></datamodels>
  </listview>
  <constraints>
    <vfl format="H:|-(0)-[left(80)]-(0)-[ghost(80)]-(0)-[right]-(0)-|" views="left,ghost,right"/>
    <vfl format="V:|-(0)-[left]-(0)-|" views="left"/>
    <vfl format="V:|-(0)-[ghost]-(0)-|" views="ghost"/>
    <vfl format="V:|-(0)-[right]-(0)-|" views="right"/>
    <constraint firstItem="nobody" firstAttribute="width" constant="5"/>
    <vfl format="H:|[list][phantom]|" views="list,phantom"/>
  </constraints>
</page>)~";

TEST(PageMistakes, EachMistakeIsSaidOnceWithItsFileAndLineAndThePageStillLoads) {
    kit::PageKit kit;
    ZERegisterWidgets::getInstance().registerWidgetsClass("roadprobe", "RoadProbe");
    kit::LogCapture log("hx-page-mistakes");
    const size_t before = platform::ReadingPlace::saidCount();
    auto page = kit.open(kMistakesPage, {320, 120}, "pages/mistakes.xml");
    ASSERT_TRUE(page);
    const std::filesystem::path png = kit.render("page-mistakes.png");

    struct Expected {
        const char* text;
        int line;  // 0: the style sheet's key, said with the file alone
    } expected[] = {
        {"refused attribute rowhieght", 3},
        {"unknown widget alias <fancywidget>", 4},
        {"refused value: mode of RoadProbe", 5},
        {"###setConstraintByNode firstItem is nil name is nobody", 14},
        {"vfl refused", 15},
        {"refused attribute bakcolor", 0},
    };
    for (const Expected& e : expected) {
        const std::vector<std::string> lines = log.lines(e.text);
        ASSERT_EQ(lines.size(), 1u) << e.text << "\n" << log.text();
        const std::string place =
            e.line ? "mistakes.xml line " + std::to_string(e.line) + ")" : std::string("mistakes.xml)");
        EXPECT_NE(lines[0].find(place), std::string::npos) << lines[0];
    }
    EXPECT_EQ(platform::ReadingPlace::saidCount() - before, std::size(expected)) << log.text();
    // The children the list reads from its own element are no mistake.
    for (const char* valid : {"<datamodels>", "<datamodel>", "<Field>"})
        EXPECT_EQ(log.count(valid), 0u) << valid;

    // The unknown widget's place says what it is, and its neighbours are laid out around it; the
    // widgets with a refused attribute or value say which, over their corner.
    auto ghost = widgets::viewWithName(*page, "ghost");
    auto left = widgets::viewWithName(*page, "left");
    auto right = widgets::viewWithName(*page, "right");
    ASSERT_TRUE(ghost && left && right);
    auto said = [&](const char* name) {
        auto w = std::dynamic_pointer_cast<widgets::ZEUIView>(widgets::viewWithName(*page, name));
        return w ? w->mistakeText() : std::string("(none)");
    };
    EXPECT_EQ(said("ghost"), "未知元件 <fancywidget>");
    // The style sheet's refused key is said on the widget the sheet styled.
    EXPECT_EQ(said("left"), "属性 rowhieght 无效\n属性 bakcolor 无效");
    EXPECT_NE(said("probe").find("属性 mode 的值"), std::string::npos) << said("probe");
    EXPECT_EQ(said("right"), "");
    // The note is drawn: red ink near the unknown widget's top left corner.
    int red = 0;
    for (int y = 1; y < 16; ++y)
        for (int x = 82; x < 150; ++x) {
            const uint32_t p = kit.pixel(x, y);
            red += (p & 0xFF) > 150 && ((p >> 8) & 0xFF) < 90 && ((p >> 16) & 0xFF) < 90;
        }
    EXPECT_GT(red, 10) << png;
    EXPECT_FALSE(widgets::viewWithName(*page, "inside"));
    EXPECT_EQ(left->frame(), platform::Rect(0, 0, 80, 120));
    EXPECT_EQ(ghost->frame(), platform::Rect(80, 0, 80, 120));
    EXPECT_EQ(right->frame(), platform::Rect(160, 0, 160, 120));
    // Looked at: green, a white gap but for its note, blue.
    EXPECT_EQ(kit.pixel(40, 60) & 0xFFFFFF, 0x30A030u) << png;
    EXPECT_EQ(kit.pixel(120, 60) & 0xFFFFFF, 0xFFFFFFu) << png;
    EXPECT_EQ(kit.pixel(240, 60) & 0xFFFFFF, 0xC05030u) << png;
}

TEST(PageMistakes, TheSameMistakeOnOneLineIsSaidOncePerLoad) {
    kit::PageKit kit;
    kit::LogCapture log("hx-page-mistakes-once");
    const std::string page = R"~(<page name="twice">
  <view name="a" rowhieght="1"/><view name="b" rowhieght="1"/>
</page>)~";
    ASSERT_TRUE(kit.load(page, "pages/twice.xml"));
    // Another load says it again.
    ASSERT_TRUE(kit.load(page, "pages/again.xml"));
    const std::string folder = (kit.folder / "pages").string();
    EXPECT_EQ(log.count("refused attribute rowhieght (" + folder + "/twice.xml line 2)"), 1u) << log.text();
    EXPECT_EQ(log.count("refused attribute rowhieght (" + folder + "/again.xml line 2)"), 1u) << log.text();
}

// The page's variables are the loader's: defining them is no refused attribute.
TEST(PageMistakes, PageVariablesAreNoMistake) {
    kit::PageKit kit;
    kit::LogCapture log("hx-page-variables");
    const size_t before = platform::ReadingPlace::saidCount();
    ASSERT_TRUE(kit.load(R"~(<page name="vars" var_w="120"><view name="a" var_h="20" width="$var_w"/></page>)~",
                         "pages/vars.xml"));
    EXPECT_EQ(platform::ReadingPlace::saidCount() - before, 0u) << log.text();
}

}  // namespace
}  // namespace page

// A chart whose query parameter attribute is misspelt says so over itself, rather than showing an
// empty chart with a value axis of nothing.
namespace page {
namespace {

TEST(PageMistakes, AMisspeltChartAttributeIsSaidOverTheChart) {
    kit::PageKit kit;
    kit::LogCapture log("hx-page-chart-mistake");
    auto page = kit.open(R"~(<page name="chartmistake"><chart name="k" sersqlparm="ZelkCode:600000.SH"/>
  <constraints><vfl format="H:|[k]|" views="k"/><vfl format="V:|[k]|" views="k"/></constraints></page>)~",
                         {400, 240}, "pages/chartmistake.xml");
    ASSERT_TRUE(page);
    kit.render("page-chart-mistake.png");
    auto chart = std::dynamic_pointer_cast<widgets::ZEUIView>(page->getWidgets("k"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->mistakeText(), "属性 sersqlparm 无效");
    EXPECT_EQ(log.count("refused attribute sersqlparm"), 1u) << log.text();
}

}  // namespace
}  // namespace page
