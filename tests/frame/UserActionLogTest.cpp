// The user-action log against the loopback data server: records of monitored events and of widget
// reports, their widget paths, the thresholds and the thinning of an upload pass.
#include <gtest/gtest.h>

#include "DataServer.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUserActionRecord.h"
#include "login/ZESession.h"
#include "market/UserTables.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "shell/ZETimer.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEUIView.h"

namespace {

// Rows sent by an upload pass are read back from this server table, so the tests check what
// arrived and not only what left the waiting list.
constexpr const char* kTable = "user_behavior.allusers/UserActionInfo";

// Each test pushes records into the shared log, runs uploadUserActionInfo() by hand where it needs
// a pass, and compares what still waits in actionInfos() with what stored() finds on the server.
// The log is reached through a default accessor and not built here, so SetUp and TearDown both
// empty its waiting list; the exact counts below rely on starting from zero.
class UserActionLog : public ::testing::Test {
  protected:
    void SetUp() override {
        log = frame::ZEUserActionRecord::defaultUserActionRecord();
        log->setActionInfos({});
        // The last component of the path given here, acts.xml, is what opens the widget paths
        // expected below.
        page = kit.open(R"(<page name="acts"><view name="panel"/>
            <listview name="grid" left="0" top="0" width="300" height="200"><Field name="code" width="100"/></listview>
            </page>)", {400, 300}, "pages/acts.xml");
        ASSERT_TRUE(page);
        widget = page->getWidgets("panel");
        ASSERT_TRUE(widget);
    }
    void TearDown() override { log->setActionInfos({}); }
    // The rows the server keeps of this user's records, one field each.
    std::vector<std::string> stored(const char* field) {
        // The select is keyed by the session's inner ID and login name, so rows of other users
        // would not be counted.
        dataserver::MarketResult r =
            kit.server().userTables()->select(kTable, {login::ZESession::defaultSession().userInnerID(),
                                                       login::ZESession::defaultSession().strLoginName()});
        std::vector<std::string> out;
        for (size_t i = 0; i < r.rows.size(); ++i) out.push_back(r.text(i, field));
        return out;
    }
    // A failed ASSERT inside this helper leaves only the helper, not the calling test; later count
    // checks then fail as well.
    void push(size_t n, uint64_t type = 6, const std::string& text = "点击行:1") {
        for (size_t i = 0; i < n; ++i) ASSERT_TRUE(log->pushUserActionRecord(widget, type, text));
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<widgets::ZEUIView> widget;
    std::shared_ptr<frame::ZEUserActionRecord> log;
};

// Only pages that have a file path and the widget itself add a part. The grid sits under panel,
// inner and an unnamed page, yet neither the plain view panel nor the page without a path appears
// in the result.
TEST_F(UserActionLog, WidgetPathsNameThePagesAroundTheWidget) {
    auto inner = std::make_shared<page::ZEUIPage>();
    inner->filePath = std::string("other/inner.xml");
    widget->addSubview(inner);
    auto unnamed = std::make_shared<page::ZEUIPage>();
    inner->addSubview(unnamed);
    auto grid = std::make_shared<widgets::ZEUIView>();
    grid->setName(std::string("grid"));
    unnamed->addSubview(grid);
    auto loose = std::make_shared<widgets::ZEUIView>();
    loose->setName(std::string("loose"));
    EXPECT_EQ(frame::ZEUserActionRecord::widgetPath(grid.get()), "[acts.xml]-[inner.xml]-[grid]");
    // With no page above it, a widget is described by its own name alone.
    EXPECT_EQ(frame::ZEUserActionRecord::widgetPath(loose.get()), "[loose]");
    EXPECT_EQ(frame::ZEUserActionRecord::widgetPath(nullptr), std::nullopt);
}

TEST_F(UserActionLog, ReportsNeedAWidgetAndAText) {
    EXPECT_FALSE(log->pushUserActionRecord(nullptr, 6, "x"));
    EXPECT_FALSE(log->pushUserActionRecord(widget, 6, ""));
    ASSERT_TRUE(log->pushUserActionRecord(widget, 6, "拖拽按钮:a 到 b"));
    ASSERT_EQ(log->actionInfos().size(), 1u);
    const frame::ZEUserActionInfo& info = log->actionInfos()[0];
    EXPECT_EQ(info.whichOne, "[acts.xml]-[panel]");
    EXPECT_EQ(info.actionType, 6u);
    // Calendar year and 24-hour clock.
    EXPECT_EQ(info.actionDate.size(), 19u);
    EXPECT_EQ(info.actionDate.substr(0, 4), frame::ZECommonFunction::getNowDateString("yyyy"));
}

TEST_F(UserActionLog, StartsOnceWithItsPeriodAndEngine) {
    log->lanuchUserActionRecord();
    log->lanuchUserActionRecord();  // once only: one monitor, one timer registration
    // The timer registration is looked up by the log's own address.
    const shell::ZETimePair* registration = shell::ZETimer::instance().registrationOf(log.get());
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->nElapse, 600000);
    EXPECT_TRUE(log->engineForUploadLogInfo());
}

// A pass does nothing with 29 records waiting. With 150 it takes the first 100 and leaves 50; one
// of the 100 has no text and is dropped, so 99 rows arrive. The next pass takes the remaining 50,
// which makes 149.
TEST_F(UserActionLog, UploadPassesKeepTheirLimits) {
    push(29);
    log->uploadUserActionInfo();
    EXPECT_EQ(log->actionInfos().size(), 29u);
    push(121);  // 150 waiting, one without text
    log->setActionInfos([&] {
        auto infos = log->actionInfos();
        // Index 3 lies within the first 100 records, so the blank one is used up by the first pass
        // and not the second.
        infos[3].actionContent.clear();
        return infos;
    }());
    log->uploadUserActionInfo();
    EXPECT_EQ(log->actionInfos().size(), 50u);
    // Records leave the waiting list at once, but the rows reach the server later, so the server
    // side has to be polled.
    ASSERT_TRUE(kit.waitUntil([&] { return stored("WHICHONE").size() == 99; }));
    EXPECT_EQ(stored("WHICHONE")[0], "[acts.xml]-[panel]");
    EXPECT_EQ(stored("ACTIONCONTENT")[0], "点击行:1");
    EXPECT_EQ(stored("ACTIONTYPE")[0], "6");
    log->uploadUserActionInfo();
    EXPECT_TRUE(log->actionInfos().empty());
    ASSERT_TRUE(kit.waitUntil([&] { return stored("WHICHONE").size() == 149; }));
}

// The pushes add up to 5 + 1 + 2 + 22 = 30, just enough for a pass to run. The five wheel records
// of panel shrink to one and the single one of other stays, so 1 + 1 + 2 + 22 = 26 rows arrive.
// Repeated clicks and keys on the same widget are all kept.
TEST_F(UserActionLog, WheelRecordsAreThinnedToOnePerWidget) {
    auto other = std::make_shared<widgets::ZEUIView>();
    other->setName(std::string("other"));
    widget->addSubview(other);
    push(5, 22, "滚轮滚动");
    ASSERT_TRUE(log->pushUserActionRecord(other, 22, "滚轮滚动"));
    push(2, 1, "点击");
    push(22, 10, "键盘按键:a");
    ASSERT_EQ(log->actionInfos().size(), 30u);
    log->uploadUserActionInfo();
    EXPECT_TRUE(log->actionInfos().empty());
    ASSERT_TRUE(kit.waitUntil([&] { return stored("WHICHONE").size() == 26; }));
    auto paths = stored("WHICHONE");
    EXPECT_EQ(paths[0], "[acts.xml]-[panel]");
    // The surviving wheel records keep their order, panel before other.
    EXPECT_EQ(paths[1], "[acts.xml]-[other]");
}

// Events the user makes on a widget that describes them are logged with its path: a click, a key and
// a wheel turn on the list; a click on a plain view is not.
TEST_F(UserActionLog, LiveEventsOnWidgetsAreLogged) {
    log->lanuchUserActionRecord();
    auto grid = page->getWidgets("grid");
    ASSERT_TRUE(grid);
    grid->setFrame({0, 0, 300, 200});
    // A null target view converts to window coordinates, which the simulated click and scroll
    // take.
    const platform::Rect box = grid->convertRectToView(grid->bounds(), nullptr);
    ASSERT_GT(box.width(), 0) << "the list is laid out";
    const platform::Point inside{box.midX(), box.midY()};
    kit.click(inside);
    // Keys go to the first responder, so the list is made one explicitly before the key press.
    kit.window()->makeFirstResponder(grid);
    kit.keyDown(0, "a");
    kit.backend().scroll(*kit.window(), inside, 0, -3);
    std::vector<std::string> texts, paths;
    for (const frame::ZEUserActionInfo& info : log->actionInfos()) {
        texts.push_back(info.actionContent);
        paths.push_back(info.whichOne);
    }
    // Comparing whole vectors also proves that each action leaves exactly one record, in the order
    // the actions were made.
    EXPECT_EQ(texts, (std::vector<std::string>{"点击", "键盘按键:a", "滚轮滚动"}));
    EXPECT_EQ(paths, std::vector<std::string>(3, "[acts.xml]-[grid]"));
}

// One push beyond the limit still succeeds, and the size stays at kMaxWaiting with the new record
// at the back, so an older one made room for it.
TEST_F(UserActionLog, WaitingRecordsAreBoundedOldestFirst) {
    push(frame::ZEUserActionRecord::kMaxWaiting, 6, "old");
    push(1, 6, "new");
    EXPECT_EQ(log->actionInfos().size(), frame::ZEUserActionRecord::kMaxWaiting);
    EXPECT_EQ(log->actionInfos().back().actionContent, "new");
}

}  // namespace
