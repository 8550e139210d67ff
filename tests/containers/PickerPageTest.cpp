// Pickers on pages against the loopback data server: a year picker from page XML, and the picker page
// of the page library (range, single, month and "today()" date pickers beside a year picker) loaded as
// a page host loads it, its drop lists opened, picked in and edited, and drawn by the terminal program
// itself with --page.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <random>

#include "containers/CalendarDate.h"
#include "containers/ZEUICalendarEx.h"
#include "containers/ZEUIDatePicker.h"
#include "containers/ZEUIYearPicker.h"
#include "controls/ZEUIComboBoxDropList.h"
#include "controls/ZEUILabel.h"
#include "page/ZEUIPage.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "tests/connect/KillProcesses.h"
#include "tests/kit/PageKit.h"

namespace {

namespace fs = std::filesystem;
using containers::ZEUIDatePicker;
using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;

const char* kPage = R"(<page name="pickers">
  <yearpicker name="years" minYear="2000" maxYear="2030" todaybackcolor="#2060C0"/>
  <constraints>
    <vfl format="H:|-(10)-[years(80)]" views="years"/>
    <vfl format="V:|-(10)-[years(120)]" views="years"/>
  </constraints>
</page>)";

const std::string kLibrary = std::string(HX_SOURCE_DIR) + "/pages";
const std::string kPickerPage = kLibrary + "/etc/pages/test/pickers.xml";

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

// Today two years on, as the page's "TODAY()+2y" reads it (29 February becomes the 28th).
std::string twoYearsAhead(const char* format) {
    std::time_t now = static_cast<std::time_t>(containers::CalendarNowMs() / 1000);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_year += 2;
    if (tm.tm_mon == 1 && tm.tm_mday == 29) tm.tm_mday = 28;
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

class PickerLibraryPage : public ::testing::Test {
  protected:
    void SetUp() override {
        page = kit.loadFile(kPickerPage);
        ASSERT_TRUE(page);
        kit.show(page, {640, 360});
        for (const char* name : {"range", "single", "month", "ahead", "edge"}) {
            auto p = std::dynamic_pointer_cast<ZEUIDatePicker>(page->getWidgets(name));
            ASSERT_TRUE(p) << name;
            pickers[name] = p;
        }
        edited = std::dynamic_pointer_cast<controls::ZEUILabel>(page->getWidgets("edited"));
        ASSERT_TRUE(edited);
    }
    void openList(ZEUIDatePicker& p) {
        const Rect b = p.bounds();
        kit.click(p.convertPointToView(Point(b.width() - 9, b.height() / 2), nullptr));
        ASSERT_TRUE(p.dropListShown());
    }
    fs::path renderList(ZEUIDatePicker& p, const char* name) {
        return kit::snapshot(*p.dropList()->floatWnd(), name);
    }
    // Clicks a day of a calendar panel as last drawn.
    void clickDay(containers::ZEUICalendarEx& calendar, int panel, int64_t date) {
        for (const auto& [r, d] : calendar.cells(panel))
            if (d == date) {
                calendar.mouseUp(Event::mouse(EventType::kLeftMouseUp,
                                              calendar.convertPointToView(Point(r.midX(), r.midY()), nullptr)));
                return;
            }
        ADD_FAILURE() << "no cell for " << date << " in panel " << panel;
    }
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::map<std::string, std::shared_ptr<ZEUIDatePicker>> pickers;
    std::shared_ptr<controls::ZEUILabel> edited;
};

TEST_F(PickerLibraryPage, FormatsAndTodayOffsets) {
    struct Case {
        const char* name;
        std::string startDate, field;
    };
    const Case cases[] = {
        {"range", "2024/02/01", "2024-02-01"},  // dateFormat 0: en_CA
        {"single", "2020/05/06", "2020/05/06"},  // dateFormat 2: en_ZA
        {"month", "2023/07", "2023-07"},         // dateStyle 1: month texts and fields
        {"ahead", twoYearsAhead("%Y-%m-%d"), twoYearsAhead("%d/%m/%Y")},  // own format; zh_SG field
    };
    for (const Case& c : cases) {
        auto& p = *pickers[c.name];
        EXPECT_EQ(*p.startDate(), c.startDate) << c.name;
        EXPECT_EQ(p.firstField()->stringValue(), c.field) << c.name;
    }
    EXPECT_TRUE(pickers["range"]->secondField());
    EXPECT_FALSE(pickers["single"]->secondField());
    // The page script read the same texts.
    auto texts = std::dynamic_pointer_cast<controls::ZEUILabel>(page->getWidgets("texts"));
    ASSERT_TRUE(texts && texts->title());
    EXPECT_EQ(*texts->title(), "2024/02/01 至 2024/02/29 | 2020/05/06 | 2023/07 | " + twoYearsAhead("%Y-%m-%d"));
    kit.render("picker-page.png");
}

TEST_F(PickerLibraryPage, RangeListPickRunsNoScriptAndAnEditDoes) {
    auto& range = *pickers["range"];
    openList(range);
    renderList(range, "picker-range-list.png");
    auto calendar = range.calendar();
    EXPECT_EQ(calendar->frame().size.width, 600);  // two panels
    EXPECT_EQ(calendar->todaybackcolor.toInt(), 0xFFC06020u);  // styled as "datepicker.calendar"
    clickDay(*calendar, 0, 20240210);
    EXPECT_TRUE(range.dropListShown());  // open after the start day
    EXPECT_EQ(calendar->selectCount(), 1);
    EXPECT_EQ(*range.startDate(), "2024/02/01");
    renderList(range, "picker-range-list-start.png");
    clickDay(*calendar, 1, 20240229);
    EXPECT_FALSE(range.dropListShown());  // closed after the end day
    EXPECT_EQ(calendar->selectCount(), 0);
    EXPECT_EQ(*range.startDate(), "2024/02/10");
    EXPECT_EQ(*range.endDate(), "2024/02/29");
    EXPECT_FALSE(edited->title() && !edited->title()->empty()) << *edited->title();

    // An edit in the first field: the day part stepped up runs the script.
    const Rect field = range.firstField()->frame();
    kit.click(range.convertPointToView(Point(field.x() + 62, field.midY()), nullptr));
    kit.keyDown(platform::kVK_UpArrow);
    EXPECT_EQ(*range.startDate(), "2024/02/11");
    ASSERT_TRUE(edited->title());
    EXPECT_EQ(*edited->title(), "已改: 2024/02/11 至 2024/02/29");
    kit.render("picker-page-edited.png");
}

TEST_F(PickerLibraryPage, ListsNearTheScreensEdges) {
    // The window in the screen's bottom right corner (headless screen 1920 x 1080).
    kit.window()->setFrame(Rect(1920 - 640, 1080 - 360, 640, 360), true, false);
    auto& edge = *pickers["edge"];
    const Rect onScreen = kit.window()->convertRectToScreen(edge.convertRectToView(edge.bounds(), nullptr));
    openList(edge);
    const Rect list = edge.dropList()->floatWnd()->frame();
    EXPECT_EQ(list.maxX(), 1920);                  // shifted left to stay visible
    EXPECT_EQ(list.width(), 600);
    EXPECT_EQ(list.y(), onScreen.y() - 390);       // above the widget
    renderList(edge, "picker-edge-list.png");
    auto& single = *pickers["single"];
    openList(single);
    EXPECT_EQ(single.dropList()->floatWnd()->frame().width(), 300);  // one panel
    renderList(single, "picker-single-list.png");
}

// The terminal program shows the library's picker page with --page, against the data server.
TEST(PickerTerminal, DrawsThePickerPage) {
    const fs::path folder = fs::temp_directory_path() / ("hx-pickers-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder / "server" / "cache");
    killtest::Child server;
    ASSERT_TRUE(server.spawn({DATASERVER_PROGRAM, "--port", "0", "--data", (folder / "server").string(), "--generate",
                              "20", "--sim-period", "0", "--pages", kLibrary},
                             folder / "server.out", {"XDG_CACHE_HOME=" + (folder / "server" / "cache").string()}));
    const std::string mark = "listening on 127.0.0.1 port ";
    std::string text;
    ASSERT_TRUE(server.waitOutput(
        [&](const std::string& t) {
            text = t;
            const size_t at = t.find(mark);
            return at != std::string::npos && t.find('\n', at) != std::string::npos;
        },
        std::chrono::seconds(60)));
    const std::string port = std::to_string(std::stoi(text.substr(text.find(mark) + mark.size())));
    const fs::path png = fs::path(HX_TEST_OUTPUT_DIR) / "picker-terminal.png";
    // The terminal writes into the folder but does not make it (this test may be the first to run).
    fs::create_directories(png.parent_path());
    fs::remove(png);
    killtest::Child terminal;
    ASSERT_TRUE(terminal.spawn({TERMINAL_PROGRAM, "--server", "127.0.0.1:" + port, "--data-dir",
                                (folder / "data").string(), "--page", "test/pickers", "--png", png.string()},
                               folder / "terminal.out", {"DISPLAY=", "WAYLAND_DISPLAY="}));
    const auto status = terminal.wait(std::chrono::seconds(120));
    ASSERT_TRUE(status) << terminal.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << terminal.output();
    server.kill(SIGTERM);
    auto picture = platform::Bitmap::readPNG(png);
    ASSERT_NE(picture, nullptr) << terminal.output();
    EXPECT_EQ(picture->width(), 1280);
    // The range picker's button at x 16 + 60 + 8 + 260 - 9, its gradient starting light at the top and
    // darker at the bottom; the page behind it is white.
    const uint32_t top = picture->pixel(335, 18) & 0xFFu, bottom = picture->pixel(335, 34) & 0xFFu;
    EXPECT_GT(top, bottom);
    EXPECT_EQ(picture->pixel(600, 300) & 0xFFFFFFu, 0xFFFFFFu);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
