// The application service's ids and query templates, and the bar clock on the shared timer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "data/ZESDBManager.h"
#include "frame/StartUp.h"
#include "frame/ZEAppService.h"
#include "frame/ZEUIStatusBarTimeView.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/object/ClassBuilder.h"
#include "tests/kit/TestStartUp.h"

namespace apptest {

// Two classes are needed to show that each has a counter of its own.
struct IdProbe : platform::Object {
    HX_OBJECT(platform::Object)
};
struct OtherProbe : platform::Object {
    HX_OBJECT(platform::Object)
};
HX_CLASS(IdProbe) {}
HX_CLASS(OtherProbe) {}

namespace {

// An id is two underscores, the class name without its namespace, and a number. The numbers are
// expected from 1, so nothing else in the process may request ids for these two classes before
// this test.
TEST(AppService, ViewIdsCountPerClassFromOne) {
    frame::ZEAppService& service = frame::ZEAppService::getAppService();
    IdProbe probe;
    OtherProbe other;
    EXPECT_EQ(service.getUniViewID(probe), "__IdProbe1");
    EXPECT_EQ(service.getUniViewID(probe), "__IdProbe2");
    EXPECT_EQ(service.getUniViewID(probe), "__IdProbe3");
    EXPECT_EQ(service.getUniViewID(other), "__OtherProbe1");
}

TEST(AppService, RegistersTheFourteenTemplatesInOrder) {
    const std::vector<std::string> names = {"led_tables_sdb",         "led_importantgood_tables_sdb",
                                            "led_news_bar",           "f9_hushen_plate_tree",
                                            "navigation_bar_all_sdb", "quotetreedata_sdb",
                                            "recent_func_sdb",        "recent_code_sdb",
                                            "find_zelktype_sdb",      "find_table_fields_sdb",
                                            "user_indexformula_sdb",  "find_industry_sdb",
                                            "find_rootsectorid_sdb",  "default_my_watchlist"};
    const auto& table = data::ZESDBManager::defaultTemplates();
    // Stops here on a different size, because the loop below indexes both lists together.
    ASSERT_EQ(table.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(table[i].name, names[i]);

    // The second half compares the default table with what the service's manager holds, so a
    // template that is listed but not registered fails by name.
    const auto& manager = frame::ZEAppService::getAppService().getSDBManager();
    for (const auto& t : table) {
        auto registered = manager->sqlTempForKey(t.name);
        ASSERT_TRUE(registered) << t.name;
        EXPECT_EQ(registered->sqlModel, t.model);
        EXPECT_EQ(registered->sqlFormat, t.format) << t.name;
    }
    // Keys are compared without letter case; the two spaces of the watch-list text are kept.
    auto watchlist = manager->sqlTempForKey("DEFAULT_MY_WATCHLIST");
    ASSERT_TRUE(watchlist);
    EXPECT_NE(watchlist->sqlModel.find("'defaultmywatchlist'  LATENCY(1000)"), std::string::npos);
    EXPECT_EQ(manager->sqlTempForKey("led_tables_sdb")->sqlFormat,
              (data::ZESDBManager::FormatMap{{"TURNOVER", "%.2f W"}, {"CHANGERANGE", "%.2f S%"}}));
}

TEST(BarClock, ShowsTwoDigitTwentyFourHourTime) {
    // The expected texts are in UTC, so the zone is fixed first; tzset makes the C library read
    // the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    const struct {
        std::time_t t;
        // The cases are the first second of the day, a time with single digits to pad and an hour
        // past noon, and the last second before midnight.
        const char* text;
    } cases[] = {{0, "00:00:00"}, {13 * 3600 + 5 * 60 + 9, "13:05:09"}, {86399, "23:59:59"}};
    for (const auto& c : cases) EXPECT_EQ(frame::ZEUIStatusBarTimeView::timeText(c.t), c.text);
}

// Replaces the main run loop's clock with one moved by hand, so the seconds pass without waiting
// and the redraws can be counted exactly.
TEST(BarClock, RedrawsOncePerSecondOnTheSharedTimer) {
    auto clock = std::make_shared<platform::ManualClock>(1'000'000);
    platform::RunLoop::main().setClock(clock);
    // Moves in slices of 50 ms and lets the loop run after each, so 1000 ms takes 20 turns. One
    // large jump would not show how often the timer fires along the way.
    auto step = [&](int ms) {
        for (int i = 0; i < ms / 50; ++i) {
            clock->advance(50);
            platform::RunLoop::main().runUntilIdle();
        }
    };
    {
        auto time = std::make_shared<frame::ZEUIStatusBarTimeView>();
        time->onInitialize();
        time->onInitialize();  // registered once however often it is initialised
        step(100);
        // Starting up may cause more than one redraw, so the later checks count from this value:
        // one more after a second, three more after two further seconds.
        const int64_t first = time->redrawRequests();
        EXPECT_GE(first, 1);
        step(1000);
        EXPECT_EQ(time->redrawRequests(), first + 1);
        step(2000);
        EXPECT_EQ(time->redrawRequests(), first + 3);
        EXPECT_EQ(time->popoverAnchor(90).origin.x, 90) << "the calendar opens at the pointer";
    }
    // The view went out of scope above, so work left in the loop runs without it and still on the
    // manual clock. Only then is the clock taken away, so that later tests do not inherit it.
    platform::RunLoop::main().runUntilIdle();
    platform::RunLoop::main().setClock(nullptr);
}

}  // namespace

}  // namespace apptest
