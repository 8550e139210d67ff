// A view whose query fails says so: the failure's text over the view and one log line with the statement
// and the code, never an empty view without a reason. A good answer afterwards takes the text away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "connect/ZHFCConnectStatus.h"
#include "data/ZEDataProvider.h"
#include "page/ZEUIPage.h"
#include "tables/QueryErrorCode.h"
#include "tests/kit/LogCapture.h"
#include "tests/kit/PageKit.h"
#include "toolbars/ZEUINewsBar.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"

namespace page {
namespace {

// Opens a page holding one view whose SQL fails, then checks the failure text the view reports,
// the red pixels it draws and the line in the log. A FailureCase row picks the view markup, the
// statement and the expected texts; failingPage joins markup and statement into a page, and
// PageKit opens it against its own server. A second test starts from such a failure, runs a good
// statement and expects text and red to go. The size below is given to the opened page and also
// bounds the pixel scan, so the two stay in step.
constexpr int kFailureWidth = 360;
constexpr int kFailureHeight = 160;

// The views a user meets, each fed by one statement ("{SQL}"); the chart builds its statement from the
// table name.
const char* const kQuoteList = R"(<listview name="v" backcolor="#FFFFFF">
    <sdbs><sdb name="q" sql="{SQL}"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
  </listview>)";
const char* const kTable = R"(<table name="v" linewidth="1" backcolor="#FFFFFF">
    <sdbs><sdb name="q" sql="{SQL}"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
    <tr><td height="30">{$name}</td><td>{$match}</td></tr>
  </table>)";
const char* const kNews = R"(<newsbar name="v" backcolor="#FFFFFF" forecolor="#303540">
    <sdbs><sdb name="q" sql="{SQL}"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
  </newsbar>)";
const char* const kChart = R"(<chart name="v" sersqlparam="dbName:md;tbCycle:day;tbName:{SQL};ZelkCode:600000.SH">
    <chartindex name="main" formulas="MA5:MA(MATCH,5);"/>
  </chart>)";

// Takes the view by value because it edits its copy. The markup must hold the {SQL} marker, 5
// characters long: without it find gives npos and replace throws. The constraints tie v to all
// four page edges, so the middle of the window, where showsRedText looks, lies inside the view.
std::string failingPage(std::string view, const std::string& statement) {
    view.replace(view.find("{SQL}"), 5, statement);
    return R"(<page name="failing" backcolor="#FFFFFF">
  )" + view + R"(
  <constraints>
    <vfl format="H:|-(0)-[v]-(0)-|" views="v"/>
    <vfl format="V:|-(0)-[v]-(0)-|" views="v"/>
  </constraints>
</page>)";
}

// Whether some pixel of the band through the middle of the window is the failure's red.
bool showsRedText(kit::PageKit& kit) {
    // With a height of 160 the band is rows 70 to 90, both included.
    for (int y = kFailureHeight / 2 - 10; y <= kFailureHeight / 2 + 10; ++y)
        for (int x = 0; x < kFailureWidth; ++x) {
            // Red sits in the lowest byte, then green, then blue: 0xFF2020C0 reads as r=192, g=32,
            // b=32 and passes the test below.
            const uint32_t p = kit.pixel(x, y);
            const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            // Red has to be high while the other two are low, so the white background (255, 255,
            // 255) and any grey, with three equal channels, do not count.
            if (r > 150 && g < 110 && b < 110) return true;
        }
    return false;
}

struct FailureCase {
    const char* name;
    const char* view;
    const char* statement;  // for the chart: its table name
    int32_t code;
    const char* shown;   // the text over the view
    // Must be written in lower case, because the log line is lowered before it is searched.
    const char* logged;  // what the log line says of the statement
    bool mute = false;   // the server never answers: the engine's time-out tells
};

class QueryFailureView : public ::testing::TestWithParam<FailureCase> {
  protected:
    // Clears what news bars share before the case and again after it, so that nothing left by one
    // case reaches another.
    QueryFailureView() { toolbars::ZEUINewsBar::resetShared(); }
    ~QueryFailureView() override { toolbars::ZEUINewsBar::resetShared(); }
};

TEST_P(QueryFailureView, IsShownInTheViewAndLoggedOnceWithItsStatementAndCode) {
    const FailureCase& c = GetParam();
    kit::PageKitOptions options;
    // Set through the options because the server is configured while the kit is built. The
    // ListTimeout row is the one that asks for this table.
    options.configureServer = [](dataserver::ServerOptions& server) { server.unansweredResources = {"mute.quote"}; };
    kit::PageKit kit(options);
    int64_t nowMs = 1'000'000;
    // The connection reads this variable as its time, so time stands still until the test moves it
    // and the time-out needs no real wait.
    kit.connection().setClock([&] { return nowMs; });
    kit::LogCapture log(std::string("hx-query-failure-") + c.name);
    // Counted before the page opens, so that a higher number later proves that the view's own
    // statement went out.
    const uint64_t requests = kit.server().stats().requests.load();
    auto page = kit.open(failingPage(c.view, c.statement), {kFailureWidth, kFailureHeight},
                         std::string("pages/") + c.name + ".xml");
    ASSERT_TRUE(page);
    auto view = std::dynamic_pointer_cast<widgets::ZEUIView>(widgets::viewWithName(*page, "v"));
    ASSERT_TRUE(view);
    if (c.mute) {
        ASSERT_TRUE(kit.waitUntil([&] { return kit.server().stats().requests.load() > requests; }))
            << "the statement never reached the server";
        // The condition is never true, so this lets the full wait pass; its result is of no
        // interest. A failure told too early gets its chance to show here.
        kit.waitUntil([] { return false; }, 200);
        EXPECT_FALSE(view->queryFailureText()) << "told before the time-out";
        // Jumps by the 30 s that the expected text names, then drives the connection once by hand
        // with the new time.
        nowMs += 30'000;
        kit.connection().needsDisplayTime();
    }
    ASSERT_TRUE(kit.waitUntil([&] { return view->queryFailureText().has_value(); }))
        << "no failure shown for " << c.statement;
    EXPECT_EQ(*view->queryFailureText(), c.shown);
    const auto png = kit.render(std::string("query-failure-") + c.name + ".png");
    EXPECT_TRUE(showsRedText(kit)) << png;
    // One line names the statement with the code; no other line names the statement with a code.
    size_t lines = 0;
    // The cast to unsigned char matters: the lines can hold UTF-8 text, and tolower is undefined
    // for the negative values such bytes have in a signed char.
    for (std::string line : log.lines("code=")) {
        // The statement is logged as sent, its keywords in capitals.
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char ch) { return std::tolower(ch); });
        if (line.find(c.logged) == std::string::npos) continue;
        ++lines;
        EXPECT_NE(line.find("code=" + std::to_string(c.code)), std::string::npos) << line;
    }
    // Zero would mean a failure without a log line, two or more that the same failure was logged
    // repeatedly.
    EXPECT_EQ(lines, 1u) << log.text();
}

// The name of a row becomes the test name, the page path and the picture's file name, so it must
// be unique and made of letters and digits. In the chart row the statement is a table name: quotez
// with dbName md and tbCycle day gives md.quotez/day.
INSTANTIATE_TEST_SUITE_P(
    ViewsAndFailures, QueryFailureView,
    ::testing::Values(
        FailureCase{"ListParseError", kQuoteList, "select zelkcode from where", tables::kQueryErrorSyntax,
                    "查询失败: 语法解析失败！", "select zelkcode from where"},
        FailureCase{"ListUnknownTable", kQuoteList, "select zelkcode from md.quotez",
                    tables::kQueryErrorUnknownTable, "查询失败: unknown table md.quotez", "from md.quotez"},
        FailureCase{"ListUnknownField", kQuoteList, "select nosuch from md.quote",
                    tables::kQueryErrorUnknownField, "查询失败: no field nosuch in md.quote",
                    "nosuch from md.quote"},
        FailureCase{"ListRefused", kQuoteList, "select * from userdb.user/recent fixed '1'",
                    tables::kQueryErrorRefused, "查询失败: the table belongs to another user",
                    "userdb.user/recent fixed '1'"},
        FailureCase{"ListTimeout", kQuoteList, "select zelkcode from mute.quote", tables::kQueryErrorTimeout,
                    "查询失败: no answer within 30 s", "from mute.quote", true},
        FailureCase{"ChartUnknownTable", kChart, "quotez", tables::kQueryErrorUnknownTable,
                    "查询失败: unknown table md.quotez/day", "md.quotez/day"},
        FailureCase{"TableUnknownField", kTable, "select name, nosuch from md.quote",
                    tables::kQueryErrorUnknownField, "查询失败: no field nosuch in md.quote",
                    "select name, nosuch from md.quote"},
        FailureCase{"NewsUnknownTable", kNews, "select title, sitename from bsnews.newsz",
                    tables::kQueryErrorUnknownTable, "查询失败: unknown table bsnews.newsz",
                    "from bsnews.newsz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueryFailureViewAnswer, AGoodAnswerTakesTheFailureAway) {
    kit::PageKit kit;
    auto page =
        kit.open(failingPage(kQuoteList, "select zelkcode from where"), {kFailureWidth, kFailureHeight});
    ASSERT_TRUE(page);
    auto list = std::dynamic_pointer_cast<widgets::ZEUIView>(widgets::viewWithName(*page, "v"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(kit.waitUntil([&] { return list->queryFailureText().has_value(); }));
    auto provider = page->getSdb("q");
    ASSERT_TRUE(provider);
    // The provider is the page's q, the one the list is bound to. Setting the statement is
    // followed by executeReader, which runs it.
    provider->setSqlmodel(std::string("select zelkcode, name from md.quote"));
    provider->executeReader();
    ASSERT_TRUE(kit.waitUntil([&] { return !list->queryFailureText().has_value(); }))
        << "the failure stayed after a good answer";
    EXPECT_FALSE(showsRedText(kit));
}

}  // namespace
}  // namespace page
